// JSON trees: the ordered tree type used everywhere, safe member access that
// never inserts, value equality as comparisons need it, and the bounded reader
// for text from outside (strict UTF-8, nesting limit, value errors only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane {

using Json = nlohmann::ordered_json;

// Deepest nesting of lists and objects that the reader accepts. Every
// recursive walk over a tree is safe at this depth.
inline constexpr int MAX_JSON_DEPTH = 512;

// The member `key` of an object, or nullptr when `value` is not an object or lacks it.
const Json* find_member(const Json& value, std::string_view key) noexcept;
Json* find_member(Json& value, std::string_view key) noexcept;
bool has_member(const Json& value, std::string_view key) noexcept;

// The member as text, or nullopt when it is missing or not text.
std::optional<std::string_view> get_text(const Json& value, std::string_view key) noexcept;

// Numbers never include booleans (the tree keeps them apart already; these
// helpers make the intent explicit at call sites).
inline bool is_number(const Json& value) noexcept { return value.is_number(); }
bool is_finite_number(const Json& value) noexcept;
double number_value(const Json& value) noexcept;  // 0 for non-numbers

// The truth of a value as a loosely typed reader takes it: null, false, zero,
// empty text, the empty list and the empty object are false, everything else
// true. (The tree's own empty() is false for every text, so it cannot tell.)
bool truthy(const Json& value) noexcept;

// Appends a member without the duplicate-key search of operator[]; the caller
// knows the key is new. Keeps insertion order.
void append_member(Json& object, std::string key, Json value);
// Makes room for `capacity` members without copying the values already held.
void reserve_members(Json& object, std::size_t capacity);
// Sets `key`, keeping its place when present, else appending it.
void set_member(Json& object, std::string_view key, Json value);
// Removes `key` when present; returns whether it was there.
bool erase_member(Json& object, std::string_view key);

// Frees a tree's nodes from the leaves up and leaves `value` null. The tree's
// own destructor moves every node onto a list of its own first, which for a
// tree of thousands of nodes costs about as much as building it; this walk
// recurses instead (at most MAX_JSON_DEPTH deep for trees from read_json).
void release_json(Json& value) noexcept;

// Value equality: objects member by member whatever their order, lists item by
// item, numbers by value (1 equals 1.0), booleans never equal to numbers.
bool json_equal(const Json& a, const Json& b) noexcept;

// Reads JSON text from outside. Refuses invalid UTF-8, a byte-order mark,
// nesting deeper than MAX_JSON_DEPTH and malformed JSON with a ValueError.
Json read_json(std::string_view text);

namespace json_detail {
// The two paths of read_json, apart for tests. The plain path reads the common
// case (ASCII text, shallow nesting, no repeated keys) quickly and declines
// everything else, errors included; the general path reads any text.
bool read_plain_json(std::string_view text, Json& out);
Json read_general_json(std::string_view text);
}  // namespace json_detail

}  // namespace corvane
