// parse_edid must take any bytes and any text without throwing, its tree must
// always be writable as JSON text, `valid` must mean "no errors", and hex text
// must decode exactly like the bytes it spells.
//
// Input: one selector byte, then the EDID bytes (seeds are corpus EDIDs behind
// a 0x00). The bytes are always decoded as a byte sequence and as their
// hexadecimal text; an odd selector also feeds them unchanged as text, which
// exercises the lenient hex reader with arbitrary characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "edid.h"
#include "util/encoding.h"
#include "util/json.h"
#include "util/json_text.h"

namespace {

std::string checked_text(const corvane::Json& tree) {
    std::string text = corvane::json_text(tree);
    const corvane::Json* valid = corvane::find_member(tree, "valid");
    const corvane::Json* errors = corvane::find_member(tree, "errors");
    if (valid == nullptr || errors == nullptr || !valid->is_boolean() || !errors->is_array() ||
        valid->get<bool>() != errors->empty())
        std::abort();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        checked_text(corvane::parse_edid(data, size));
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    const std::string from_bytes = checked_text(corvane::parse_edid(bytes, length));
    const std::string from_hex = checked_text(corvane::parse_edid(corvane::hex_encode(bytes, length)));
    if (from_bytes != from_hex) std::abort();
    if (selector & 1)
        checked_text(corvane::parse_edid(std::string_view(reinterpret_cast<const char*>(bytes), length)));
    return 0;
}
