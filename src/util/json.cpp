#include "util/json.h"

#include <cmath>
#include <limits>

#include "util/errors.h"
#include "util/unicode.h"

namespace corvane {

namespace {

using Object = Json::object_t;
using ObjectBase = std::vector<Object::value_type>;

ObjectBase& members(Json& object) {
    return static_cast<ObjectBase&>(object.get_ref<Object&>());
}

bool integer_equals_real(const Json& integer, double real) noexcept {
    if (!std::isfinite(real) || std::trunc(real) != real) return false;
    if (integer.is_number_unsigned()) {
        const auto u = integer.get<std::uint64_t>();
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
    if (a.is_number_integer() && !a.is_number_unsigned() && b.is_number_integer() &&
        !b.is_number_unsigned())
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    const Json& u = a.is_number_unsigned() ? a : b;
    const Json& s = a.is_number_unsigned() ? b : a;
    const auto sv = s.get<std::int64_t>();
    return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
}

// Nesting depth of JSON text, counted without building anything; strings are
// skipped so brackets inside them do not count.
bool nesting_within(std::string_view text, int limit) noexcept {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string position_text(std::string_view text, std::size_t byte) {
    std::size_t line = 1;
    std::size_t column = 1;
    const std::size_t end = std::min(byte, text.size());
    for (std::size_t i = 0; i < end; ++i) {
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
    return std::string_view(member->get_ref<const std::string&>());
}

bool is_finite_number(const Json& value) noexcept {
    if (!value.is_number()) return false;
    return !value.is_number_float() || std::isfinite(value.get<double>());
}

double number_value(const Json& value) noexcept {
    if (value.is_number_float()) return value.get<double>();
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    return 0.0;
}

void append_member(Json& object, std::string key, Json value) {
    if (object.is_null()) object = Json::object();
    members(object).emplace_back(std::move(key), std::move(value));
}

void set_member(Json& object, std::string_view key, Json value) {
    if (Json* existing = find_member(object, key)) {
        *existing = std::move(value);
        return;
    }
    append_member(object, std::string(key), std::move(value));
}

bool erase_member(Json& object, std::string_view key) {
    if (!object.is_object()) return false;
    auto& map = object.get_ref<Object&>();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->first == key) {
            map.erase(it);
            return true;
        }
    }
    return false;
}

bool json_equal(const Json& a, const Json& b) noexcept {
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
            if (x.size() != y.size()) return false;
            auto same_place = y.begin();
            for (const auto& [key, value] : x) {
                // Same order is the common case: try the same position first.
                const Json* other = (same_place != y.end() && same_place->first == key)
                                        ? &same_place->second
                                        : find_member(b, key);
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
    if (!is_valid_utf8(text)) throw ValueError("Invalid JSON: the text is not valid UTF-8");
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        throw ValueError("Invalid JSON: unexpected byte-order mark at line 1 column 1");
    if (!nesting_within(text, MAX_JSON_DEPTH))
        throw ValueError("Invalid JSON: nesting deeper than " + std::to_string(MAX_JSON_DEPTH) +
                         " levels");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        const std::size_t at = error.byte > 0 ? error.byte - 1 : 0;
        throw ValueError("Invalid JSON: syntax error at " + position_text(text, at));
    } catch (const Json::exception&) {
        // A number too large for a double, such as 1e999.
        throw ValueError("Invalid JSON: a number is out of range");
    }
}

}  // namespace corvane
