/*
 * Reads JSON text into ordered trees and provides the lookups, edits and comparisons on them.
 * Reading tries the plain path first; when that declines, the general path checks the encoding,
 * feeds the library's parser events to a builder that keeps a stack of open containers, and turns
 * the builder's flags into a ValueError. Objects are vectors of pairs underneath, so a lookup is a
 * linear scan and insertion order is kept. Code that adds members works on that vector directly,
 * which skips the duplicate search and avoids copying values when it grows.
 */
#include "util/json.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/errors.h"
#include "util/unicode.h"

namespace corvane {

namespace {

using Object = Json::object_t;
using ObjectBase = std::vector<Object::value_type>;

// Gives the vector beneath the ordered object. Adding through it performs no duplicate check, so
// callers must know that the key is new. The object must already be of object type, or get_ref
// throws.
ObjectBase& members(Json& object) {
    return static_cast<ObjectBase&>(object.get_ref<Object&>());
}

// Object members are pairs with a const key, whose move constructor may throw,
// so a growing vector would deep-copy every value it holds. Growing by hand
// copies only the keys and moves the values.
void grow_members(ObjectBase& list, std::size_t capacity) {
    // Capacity only ever grows; a smaller request changes nothing.
    if (list.capacity() >= capacity) return;
    ObjectBase grown;
    // Reserving first keeps the emplace_back calls below from reallocating, which would bring back
    // the deep copies.
    grown.reserve(capacity);
    for (auto& member : list) grown.emplace_back(member.first, std::move(member.second));
    list.swap(grown);
}

// Builds the tree from the parser's events. Members are collected in movable
// pairs and the object is made once they are complete, so no value is copied;
// the nesting bound is enforced here, without recursion.
class TreeBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return value(Json(v)); }
    bool string(string_t& v) { return value(Json(std::move(v))); }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    // The null is a placeholder: value() overwrites the last member's second half when the value
    // for this key is complete, even if that value is a whole nested container.
    bool key(string_t& k) {
        frames_.back().members.emplace_back(std::move(k), Json());
        return true;
    }
    bool end_object() {
        // The frame is taken off the stack before value() runs at the end, so that the finished
        // object goes to its parent and not into itself.
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        Json object(Json::value_t::object);
        auto& list = members(object);
        // This must cover every member: the hash index holds views into the keys stored in this
        // list, and a reallocation would leave them dangling.
        list.reserve(frame.members.size());
        // A repeated key keeps its first place and takes the last value. Large
        // objects look keys up by hash, so hostile input cannot make this quadratic.
        const bool hashed = frame.members.size() > 32;
        std::unordered_map<std::string_view, std::size_t> index;
        if (hashed) index.reserve(frame.members.size());
        // For {"a":1,"b":2,"a":3} the third pass finds the first "a" and overwrites it, giving
        // {"a":3,"b":2}.
        for (auto& [k, v] : frame.members) {
            Json* existing = nullptr;
            if (hashed) {
                const auto found = index.find(k);
                if (found != index.end()) existing = &list[found->second].second;
            } else {
                existing = find_member(object, k);
            }
            if (existing != nullptr) {
                *existing = std::move(v);
            } else {
                list.emplace_back(std::move(k), std::move(v));
                // The view is taken from the stored key, since k has just been moved from.
                if (hashed) index.emplace(list.back().first, list.size() - 1);
            }
        }
        return value(std::move(object));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() {
        Json array = std::move(frames_.back().array);
        frames_.pop_back();
        return value(std::move(array));
    }

    // The parser calls this on malformed text. Id 406 is the library's error for a number too
    // large to represent, which gets its own message; returning false ends the parse.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        error_position = position;
        out_of_range = error.id == 406;
        return false;
    }

    Json result;
    std::size_t error_position = 0;
    bool out_of_range = false;
    bool too_deep = false;

private:
    struct Frame {
        bool object = false;
        std::vector<std::pair<std::string, Json>> members;
        // Used only while the frame is a list; an object frame collects in members and leaves this
        // empty.
        Json array = Json(Json::value_t::array);
    };

    bool open(bool object) {
        // frames_ holds the containers now open, so the 512th is accepted and the 513th refused.
        // Returning false stops the parser without a parse_error call, hence the separate flag.
        if (frames_.size() >= static_cast<std::size_t>(MAX_JSON_DEPTH)) {
            too_deep = true;
            return false;
        }
        frames_.emplace_back();
        frames_.back().object = object;
        return true;
    }

    // Every finished value passes through here, scalar or container. With no open frame it is the
    // root; otherwise it fills the latest key's placeholder or is appended to the list.
    bool value(Json v) {
        if (frames_.empty()) {
            result = std::move(v);
        } else if (frames_.back().object) {
            frames_.back().members.back().second = std::move(v);
        } else {
            frames_.back().array.get_ref<Json::array_t&>().push_back(std::move(v));
        }
        return true;
    }

    std::vector<Frame> frames_;
};

// Compares as integers, because converting the integer to double would round it: 9007199254740993
// would then equal 9007199254740992.0. NaN, infinities and fractions equal no integer.
bool integer_equals_real(const Json& integer, double real) noexcept {
    if (!std::isfinite(real) || std::trunc(real) != real) return false;
    if (integer.is_number_unsigned()) {
        const auto u = integer.get<std::uint64_t>();
        // The upper bound is 2^64 itself and is excluded: it does not fit the type, and casting an
        // out-of-range double is undefined. The signed case below does the same with 2^63.
        if (real < 0 || real >= 18446744073709551616.0) return false;
        return static_cast<std::uint64_t>(real) == u;
    }
    const auto i = integer.get<std::int64_t>();
    if (real < -9223372036854775808.0 || real >= 9223372036854775808.0) return false;
    return static_cast<std::int64_t>(real) == i;
}

bool numbers_equal(const Json& a, const Json& b) noexcept {
    if (a.is_number_float() && b.is_number_float()) return a.get<double>() == b.get<double>();
    if (a.is_number_float()) return integer_equals_real(b, a.get<double>());
    if (b.is_number_float()) return integer_equals_real(a, b.get<double>());
    // Both integers, possibly of different signedness.
    if (a.is_number_unsigned() && b.is_number_unsigned())
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    // The library's is_number_integer() is also true for unsigned numbers, so signed ones need
    // both tests.
    if (a.is_number_integer() && !a.is_number_unsigned() && b.is_number_integer() &&
        !b.is_number_unsigned())
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    // Exactly one side is unsigned from here on. The sign is tested before the cast, or -1 would
    // match 18446744073709551615.
    const Json& u = a.is_number_unsigned() ? a : b;
    const Json& s = a.is_number_unsigned() ? b : a;
    const auto sv = s.get<std::int64_t>();
    return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
}

std::string position_text(std::string_view text, std::size_t byte) {
    std::size_t line = 1;
    std::size_t column = 1;
    const std::size_t end = std::min(byte, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        // UTF-8 continuation bytes, 10xxxxxx in binary, do not advance the column, so a two-byte
        // character counts once.
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

const Json* find_member(const Json& value, std::string_view key) noexcept {
    if (!value.is_object()) return nullptr;
    for (const auto& [k, v] : value.get_ref<const Object&>())
        if (k == key) return &v;
    return nullptr;
}

Json* find_member(Json& value, std::string_view key) noexcept {
    if (!value.is_object()) return nullptr;
    for (auto& [k, v] : value.get_ref<Object&>())
        if (k == key) return &v;
    return nullptr;
}

bool has_member(const Json& value, std::string_view key) noexcept {
    return find_member(value, key) != nullptr;
}

std::optional<std::string_view> get_text(const Json& value, std::string_view key) noexcept {
    const Json* member = find_member(value, key);
    if (member == nullptr || !member->is_string()) return std::nullopt;
    // The view points into the tree and lasts only as long as that string stays unchanged.
    return std::string_view(member->get_ref<const std::string&>());
}

bool is_finite_number(const Json& value) noexcept {
    if (!value.is_number()) return false;
    return !value.is_number_float() || std::isfinite(value.get<double>());
}

bool truthy(const Json& value) noexcept {
    switch (value.type()) {
        case Json::value_t::null:
            return false;
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // NaN compares unequal to zero and therefore counts as true.
            return number_value(value) != 0.0;
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
            return !value.get_ref<const Json::array_t&>().empty();
        case Json::value_t::object:
            return !value.get_ref<const Json::object_t&>().empty();
        case Json::value_t::binary:
            return !value.get_ref<const Json::binary_t&>().empty();
        case Json::value_t::discarded:
            return false;
    }
    return false;
}

double number_value(const Json& value) noexcept {
    if (value.is_number_float()) return value.get<double>();
    // Unsigned must be tested before integer, which is true for both kinds; otherwise values from
    // 2^63 on would be read as signed.
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    return 0.0;
}

void append_member(Json& object, std::string key, Json value) {
    if (object.is_null()) object = Json::object();
    auto& list = members(object);
    // Growing happens here, before emplace_back could reallocate and copy. Capacity goes from 0 to
    // 8 and then doubles, so repeated appends stay cheap.
    if (list.size() == list.capacity()) grow_members(list, std::max<std::size_t>(8, 2 * list.size()));
    list.emplace_back(std::move(key), std::move(value));
}

void reserve_members(Json& object, std::size_t capacity) {
    if (object.is_null()) object = Json::object();
    grow_members(members(object), capacity);
}

void set_member(Json& object, std::string_view key, Json value) {
    if (Json* existing = find_member(object, key)) {
        *existing = std::move(value);
        return;
    }
    // The key is copied into its own string before the append, so it may be a view into this same
    // object even if the list grows.
    append_member(object, std::string(key), std::move(value));
}

bool erase_member(Json& object, std::string_view key) {
    if (!object.is_object()) return false;
    auto& map = object.get_ref<Object&>();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->first == key) {
            // Erasing invalidates the iterators, so the loop must end here. Later members move up
            // and keep their order.
            map.erase(it);
            return true;
        }
    }
    return false;
}

namespace {

// Empties every list and object below `value`, deepest first, so that each
// node's destructor finds no children to move.
void empty_children(Json& value) noexcept {
    if (value.is_array()) {
        auto& items = value.get_ref<Json::array_t&>();
        // Recursion goes as deep as the tree, so trees built in code need a sensible depth of
        // their own.
        for (Json& item : items) empty_children(item);
        items.clear();
    } else if (value.is_object()) {
        auto& members = value.get_ref<Object&>();
        for (auto& member : members) empty_children(member.second);
        members.clear();
    }
}

}  // namespace

void release_json(Json& value) noexcept {
    empty_children(value);
    value = nullptr;
}

bool json_equal(const Json& a, const Json& b) noexcept {
    // Numbers are compared before the types are, because 1 and 1.0, or a signed and an unsigned 1,
    // have different types.
    if (a.is_number() && b.is_number()) return numbers_equal(a, b);
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::null:
            return true;
        case Json::value_t::boolean:
            return a.get<bool>() == b.get<bool>();
        case Json::value_t::string:
            return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
        case Json::value_t::array: {
            const auto& x = a.get_ref<const Json::array_t&>();
            const auto& y = b.get_ref<const Json::array_t&>();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!json_equal(x[i], y[i])) return false;
            return true;
        }
        case Json::value_t::object: {
            const auto& x = a.get_ref<const Object&>();
            const auto& y = b.get_ref<const Object&>();
            // With equal sizes and no repeated keys, finding each member of x in y is enough; y
            // cannot hold an extra one.
            if (x.size() != y.size()) return false;
            auto same_place = y.begin();
            for (const auto& [key, value] : x) {
                // Same order is the common case: try the same position first.
                const Json* other = (same_place != y.end() && same_place->first == key)
                                        ? &same_place->second
                                        : find_member(b, key);
                // The position advances on a mismatch too, so members after a swapped pair line up
                // again and skip the search.
                if (same_place != y.end()) ++same_place;
                if (other == nullptr || !json_equal(value, *other)) return false;
            }
            return true;
        }
        case Json::value_t::binary:
            return a.get_binary() == b.get_binary();
        default:
            return false;
    }
}

Json read_json(std::string_view text) {
    Json out;
    // A declined attempt may leave a partial tree in out. It is dropped, and the general path
    // starts again from the beginning of the text.
    if (json_detail::read_plain_json(text, out)) return out;
    return json_detail::read_general_json(text);
}

Json json_detail::read_general_json(std::string_view text) {
    // The encoding is checked first, so the parser and position_text only see valid UTF-8.
    if (!is_valid_utf8(text)) throw ValueError("Invalid JSON: the text is not valid UTF-8");
    // The library's parser would silently skip a byte-order mark, so it has to be refused before
    // parsing.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        throw ValueError("Invalid JSON: unexpected byte-order mark at line 1 column 1");
    TreeBuilder builder;
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return std::move(builder.result);
    if (builder.too_deep)
        throw ValueError("Invalid JSON: nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    if (builder.out_of_range) throw ValueError("Invalid JSON: a number is out of range");
    // The library reports how many bytes it has read, so the last one read is at that number minus
    // one: 3 means offset 2. Zero stays zero instead of wrapping around.
    const std::size_t at = builder.error_position > 0 ? builder.error_position - 1 : 0;
    throw ValueError("Invalid JSON: syntax error at " + position_text(text, at));
}

}  // namespace corvane
