// Unicode text helpers on UTF-8 strings: code-point counts, validation and
// repair, full case folding and capitalisation (utf8proc underneath).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Number of code points; assumes valid UTF-8 (continuation bytes are not counted).
std::size_t code_point_length(std::string_view text) noexcept;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) noexcept;

// Replaces every invalid sequence with U+FFFD (one per maximal invalid subpart).
std::string sanitize_utf8(std::string_view text);

// Text that is safe to print on a terminal: invalid UTF-8 repaired, then
// every control character (C0, DEL, C1; line breaks and tabs included)
// written as an escape (\x1b, \u009b) and the backslash doubled, so that
// nothing in the text can move the cursor or recolour the terminal.
std::string printable_text(std::string_view text);

// Full Unicode case folding (for caseless comparison of names).
std::string casefold(std::string_view text);
// Simple lower-case mapping of every character.
std::string lowercase(std::string_view text);
// First character in upper (title) case, all others in lower case.
std::string capitalize(std::string_view text);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t code_point);

// White space as Python's str.isspace() sees it: the ASCII controls \t to \r
// and \x1c to \x1f, the space, and the Unicode separators (U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_unicode_space(char32_t c) noexcept;

// Decodes the code point at `pos` (valid UTF-8 assumed) and advances `pos`.
char32_t next_code_point(std::string_view text, std::size_t& pos) noexcept;

}  // namespace corvane
