// The bounded reader and the writer agree: whatever the reader accepts is
// written in every form, measured exactly, and reads back to an equal value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/errors.h"
#include "util/json.h"
#include "util/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json value;
    try {
        value = read_json(text);
    } catch (const ValueError&) {
        return 0;
    }
    for (const JsonFormat& format : {JSON_DEFAULT, JSON_COMPACT, JSON_SORTED, JSON_COMPACT_SORTED, JSON_INDENTED}) {
        const std::string written = json_text(value, format);
        if (json_text_length(value, format) != written.size()) std::abort();
        for (const char c : written)
            if (static_cast<unsigned char>(c) > 0x7E) std::abort();  // everything non-ASCII escaped
        const Json again = read_json(written);
        if (!json_equal(again, value)) std::abort();
    }
    return 0;
}
