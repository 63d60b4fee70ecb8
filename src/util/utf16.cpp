/*
 * Converts text between UTF-16 and UTF-8 in both directions. The pointer form only finds the end
 * of the text and hands a view to the view form, which pairs surrogates and encodes one code point
 * at a time.
 */
#include "util/utf16.h"

#include "util/unicode.h"

namespace corvane {

std::string utf16_to_utf8(const char16_t* text, std::size_t capacity) {
    // Testing the bound before reading keeps a completely filled field, which has no terminator,
    // from being read past its end.
    std::size_t length = 0;
    while (length < capacity && text[length] != 0) ++length;
    return utf16_to_utf8(std::u16string_view(text, length));
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t code_point = unit;
        if (unit >= 0xd800 && unit <= 0xdbff) {
            if (i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff) {
                // Each surrogate carries ten bits: 0xd83d 0xde00 gives 0x10000 + 0xf400 + 0x200 =
                // 0x1f600.
                code_point = 0x10000 + ((static_cast<char32_t>(unit) - 0xd800) << 10) + (text[i + 1] - 0xdc00);
                ++i;
            } else {
                code_point = 0xfffd;
            }
        } else if (unit >= 0xdc00 && unit <= 0xdfff) {
            code_point = 0xfffd;
        }
        append_utf8(out, code_point);
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view input) {
    const std::string text = sanitize_utf8(input);
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_code_point(text, pos);
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xd800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + ((c - 0x10000) & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace corvane
