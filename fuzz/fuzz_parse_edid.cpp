// parse_edid must take any bytes and any text without throwing, its tree must
// always be writable as JSON text, `valid` must mean "no errors", hex text
// must decode exactly like the bytes it spells, and the JSON text written
// straight from the decoded result (append_edid_json) must be the tree's text.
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

// Reused across inputs, as corvane-edid reuses it.
corvane::DecodedEdid decoded;

std::string checked_text(const corvane::Json& tree) {
    std::string text = corvane::json_text(tree);
    const corvane::Json* valid = corvane::find_member(tree, "valid");
    const corvane::Json* errors = corvane::find_member(tree, "errors");
    if (valid == nullptr || errors == nullptr || !valid->is_boolean() || !errors->is_array() ||
        valid->get<bool>() != errors->empty())
        std::abort();
    return text;
}

// The text of the tree of what `decode` fills, which must equal the text
// written straight from the decoded result.
template <typename Decode>
std::string decoded_text(Decode decode) {
    decode(decoded);
    const std::string text = checked_text(corvane::edid_json(decoded));
    std::string direct;
    corvane::append_edid_json(direct, decoded);
    if (direct != text) std::abort();
    return text;
}

std::string decoded_text(const std::uint8_t* data, std::size_t size) {
    return decoded_text([&](corvane::DecodedEdid& d) { corvane::decode_edid(data, size, d); });
}

std::string decoded_text(std::string_view text) {
    return decoded_text([&](corvane::DecodedEdid& d) { corvane::decode_edid(text, d); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        if (decoded_text(data, size) != checked_text(corvane::parse_edid(data, size))) std::abort();
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    const std::string from_bytes = decoded_text(bytes, length);
    if (from_bytes != checked_text(corvane::parse_edid(bytes, length))) std::abort();
    const std::string hex = corvane::hex_encode(bytes, length);
    const std::string from_hex = decoded_text(std::string_view(hex));
    if (from_bytes != from_hex || from_hex != checked_text(corvane::parse_edid(hex))) std::abort();
    if (selector & 1) {
        const std::string_view text(reinterpret_cast<const char*>(bytes), length);
        if (decoded_text(text) != checked_text(corvane::parse_edid(text))) std::abort();
    }
    return 0;
}
