// Property lists (XML and binary) read into a small tree of our own, so that
// the callers never hold a library handle and binary data stays apart from
// text. Reading is bounded by the input's size and MAX_PLIST_DEPTH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Deepest nesting of arrays and dictionaries accepted.
inline constexpr int MAX_PLIST_DEPTH = 512;
// Values a binary property list may expand to: the binary form can refer to
// one object many times, and each reference becomes a copy.
inline constexpr std::uint32_t MAX_PLIST_NODES = 1u << 20;

struct PlistValue {
    // `other` stands for the kinds no caller reads (dates, keyed-archive uids).
    enum class Kind { other, boolean, integer, real, text, data, array, dict };

    Kind kind = Kind::other;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;               // the text, or the bytes of data
    std::vector<PlistValue> items;  // array elements, or dictionary values
    std::vector<std::string> keys;  // dictionary keys, one per value, in document order

    // A dictionary's value for `key`; nullptr when absent or not a dictionary.
    const PlistValue* find(std::string_view key) const noexcept;
};

// Reads an XML or binary property list. ValueError "Invalid property list"
// when the bytes are neither, or nest deeper than MAX_PLIST_DEPTH. A key that
// appears twice in one dictionary keeps its first place and its last value.
PlistValue read_plist(std::string_view bytes);

}  // namespace corvane
