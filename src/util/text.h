// Small byte-level text helpers shared across modules: trimming, ASCII case.
// They look at ASCII only and leave every other byte as it is; Unicode-aware
// folding and white space live in util/unicode.h.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The C locale's white space: space, \t, \n, \v, \f, \r.
bool is_ascii_space(char c) noexcept;

// `text` without leading and trailing bytes for which `is_blank` holds.
template <class Predicate>
std::string_view trim_if(std::string_view text, Predicate is_blank) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// `text` without leading and trailing ASCII white space (is_ascii_space).
std::string_view trim(std::string_view text) noexcept;

// 'A' to 'Z' lowered; every other byte unchanged.
char ascii_lower(char c) noexcept;
std::string ascii_lower(std::string_view text);

// Equal when lowering 'A' to 'Z' makes them equal; no other byte matches
// anything but itself.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept;

}  // namespace corvane
