// Any bytes, read as JSON, must either normalise or fail with a ValueError;
// a normalised snapshot must normalise again to an equal snapshot.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "models.h"
#include "util/errors.h"
#include "util/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    // The length's parity picks the import flag, so seeds stay plain JSON.
    const bool imported = (size & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json value;
    try {
        value = read_json(text);
    } catch (const ValueError&) {
        return 0;
    }
    const Json before = value;
    Json once;
    try {
        once = normalize_snapshot(value, imported);
    } catch (const ValueError&) {
        if (!json_equal(value, before)) std::abort();
        return 0;
    }
    if (!json_equal(value, before)) std::abort();
    try {
        const Json twice = normalize_snapshot(once, imported);
        if (json_text(twice) != json_text(once)) std::abort();
    } catch (const ValueError&) {
        // Only the size bound may refuse a snapshot that normalised once: its
        // decoded EDID trees count on input.
        if (json_text_length(once) <= MAX_SNAPSHOT_CHARS) std::abort();
    }
    try {
        Json session = Json::object();
        session["format"] = "corvane-session";
        session["version"] = 1;
        session["snapshots"] = Json::array({value});
        parse_session(session);
    } catch (const ValueError&) {
    }
    return 0;
}
