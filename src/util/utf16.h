// UTF-16 text as Windows interfaces hand it over (fixed-size record fields,
// NUL-terminated wide strings) converted to and from the UTF-8 used
// everywhere else. Lone surrogates never pass through: they become U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The UTF-16 units up to the first NUL or `capacity` units, whichever comes
// first, as UTF-8.
std::string utf16_to_utf8(const char16_t* text, std::size_t capacity);
std::string utf16_to_utf8(std::u16string_view text);

// UTF-8 (invalid sequences replaced by U+FFFD) as UTF-16.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace corvane
