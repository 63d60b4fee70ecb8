// JSON text as the system writes it: ", " and ": " separators (or the compact
// "," and ":"), optional sorted keys and indentation, every non-ASCII
// character escaped as \uXXXX, reals in value-text form, non-finite numbers
// refused with a ValueError. Can measure the length without building the text.
// A byte-changes node (util/byte_changes.h) is written as the list of objects
// it stands for; any other binary value as null.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/json.h"

namespace corvane {

struct JsonFormat {
    bool sort_keys = false;  // code-point order at every level
    bool compact = false;    // "," and ":" instead of ", " and ": "
    int indent = -1;         // blanks per level; -1 writes everything on one line
};

inline constexpr JsonFormat JSON_DEFAULT{};
inline constexpr JsonFormat JSON_COMPACT{false, true, -1};
inline constexpr JsonFormat JSON_SORTED{true, false, -1};
inline constexpr JsonFormat JSON_COMPACT_SORTED{true, true, -1};
inline constexpr JsonFormat JSON_INDENTED{false, false, 2};

std::string json_text(const Json& value, const JsonFormat& format = JSON_DEFAULT);
void append_json_text(std::string& out, const Json& value, const JsonFormat& format = JSON_DEFAULT);
// A JSON string's text, quotes included, escaped as the writer escapes it, for
// code that writes JSON text without building a tree.
void append_json_string(std::string& out, std::string_view text);
// The length in bytes of json_text(value, format), computed without building it.
std::size_t json_text_length(const Json& value, const JsonFormat& format = JSON_DEFAULT);

// Whether the text is at most `limit` bytes long. Cheaper than the length for
// trees far below the limit; refuses non-finite numbers like the writer.
bool json_text_fits(const Json& value, std::size_t limit, const JsonFormat& format = JSON_DEFAULT);

// The message of the ValueError raised for NaN and infinities.
inline constexpr const char* NON_FINITE_MESSAGE = "Out of range float values are not JSON compliant";

}  // namespace corvane
