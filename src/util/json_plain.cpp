// The plain path of read_json: recursive descent over ASCII JSON, about three
// times faster than the general reader on the texts this program stores.
#include "util/json.h"
#include "util/unicode.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

namespace {

using ObjectBase = std::vector<std::pair<const std::string, Json>>;

// Texts beyond these bounds are rare; the general reader takes them.
constexpr int FAST_DEPTH = 64;
// An object with 32 members is still read here; the 33rd key makes the reader decline.
constexpr std::size_t FAST_MEMBERS = 32;  // repeated keys are looked for linearly

// Recursive descent over ASCII JSON. Every method returns false for anything
// it does not handle (including every error), and the caller falls back.
class FastReader {
public:
    // Keeps pointers into the caller's text, which must outlive the reader.
    explicit FastReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Succeeds only when the value and the blanks around it use up the whole text, so "1 2" is
    // declined after the 1.
    bool read(Json& out) {
        skip_blanks();
        if (!value(out, 0)) return false;
        skip_blanks();
        return p_ == end_;
    }

private:
    void skip_blanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // The length is compared first, so the view never reaches past end_. The position moves only
    // on a match.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // Picks the reader from the first character, with blanks already skipped by the caller. depth
    // counts the containers around this value, so the outermost object or list gets 1, the 64th
    // level is read and the 65th declines.
    bool value(Json& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string text;
                if (!string(text)) return false;
                out = Json(std::move(text));
                return true;
            }
            // The value is stored before the word is checked, so out means nothing when false
            // comes back. For "truex" the word matches, and the caller then declines at the 'x'.
            case 't': out = Json(true); return literal("true");
            case 'f': out = Json(false); return literal("false");
            case 'n': out = Json(nullptr); return literal("null");
            default: return number(out);
        }
    }

    bool object(Json& out, int depth) {
        if (depth > FAST_DEPTH) return false;
        ++p_;  // '{'
        // Members gather in pairs with a movable key. The object's own pairs have a const key, and
        // growing a vector of those could copy every value.
        std::vector<std::pair<std::string, Json>> members;
        skip_blanks();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            out = Json(Json::value_t::object);
            return true;
        }
        while (true) {
            // This also runs after a comma, so {"a":1,} is declined: a quote must follow, not a
            // brace.
            if (p_ == end_ || *p_ != '"') return false;
            std::string key;
            if (!string(key)) return false;
            for (const auto& member : members)
                if (member.first == key) return false;  // read_json decides which value wins
            if (members.size() == FAST_MEMBERS) return false;
            skip_blanks();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skip_blanks();
            Json item;
            // depth is passed on unchanged, because value() adds the one level when it meets
            // another container.
            if (!value(item, depth)) return false;
            members.emplace_back(std::move(key), std::move(item));
            skip_blanks();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                skip_blanks();
                continue;
            }
            if (*p_ != '}') return false;
            ++p_;
            break;
        }
        out = Json(Json::value_t::object);
        auto& list = static_cast<ObjectBase&>(out.get_ref<Json::object_t&>());
        // The final size is known, so the moves below cause no reallocation.
        list.reserve(members.size());
        for (auto& [key, item] : members) list.emplace_back(std::move(key), std::move(item));
        return true;
    }

    bool array(Json& out, int depth) {
        if (depth > FAST_DEPTH) return false;
        ++p_;  // '['
        out = Json(Json::value_t::array);
        // The reference stays valid through the loop, because out is not assigned again.
        auto& items = out.get_ref<Json::array_t&>();
        skip_blanks();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        while (true) {
            // Each item is built in place in the list, which saves a move. Nested calls write only
            // to this last element and never add to this list, so the reference from back() holds
            // until they return.
            items.emplace_back();
            if (!value(items.back(), depth)) return false;
            skip_blanks();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                // After a comma another value is required: in [1,] the reader reaches number() at
                // the bracket, which declines it.
                ++p_;
                skip_blanks();
                continue;
            }
            if (*p_ != ']') return false;
            ++p_;
            return true;
        }
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads the digits as base 16, most significant first: 00e9 passes through 0, 0 and 14 to 233.
    // The position moves only when all four are valid.
    bool code_unit(std::uint32_t& unit) {  // the four digits after "\u"
        if (end_ - p_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit(p_[i]);
            if (digit < 0) return false;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        p_ += 4;
        return true;
    }

    // Copies stretches of ordinary characters in one append and stops only at a quote, a
    // backslash, a control character or a byte from 0x80 up. The text is added to out, so callers
    // pass an empty string. Object keys and text values both come through here.
    bool string(std::string& out) {
        ++p_;  // opening quote
        while (true) {
            const char* start = p_;
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            out.append(start, static_cast<std::size_t>(p_ - start));
            // The text ended before the closing quote.
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c != '\\') return false;  // control character or non-ASCII byte
            if (++p_ == end_) return false;
            // The increment steps past the escape letter, so for 'u' the position is at the first
            // of the four digits.
            switch (*p_++) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!code_unit(unit)) return false;
                    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a lone low surrogate
                    // A high surrogate must be followed at once by an escaped low one; a pair
                    // stands for a single character above 0xFFFF.
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!code_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D <<
                        // 10) + 0x200 = 0x1F600.
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, static_cast<char32_t>(unit));
                    break;
                }
                default: return false;
            }
        }
    }

    // JSON's number grammar; integers without fraction or exponent keep an
    // integer kind (unsigned when not negative), as read_json gives them.
    bool number(Json& out) {
        // value() has made sure that a character exists, so it can be read without a test. Being
        // the default case, this also meets characters that start no value, and declines them.
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        // A zero ends the integer part, as JSON allows no leading zeros. For 01 this reads 0 and
        // leaves the 1, which the caller then declines.
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            const char* digits = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            // At least one digit must follow the point, so "1." is declined; the exponent below
            // has the same rule.
            if (p_ == digits) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            const char* digits = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            if (p_ == digits) return false;
        }
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                // The range starts at the minus sign, which from_chars accepts, so the lowest
                // signed value, -9223372036854775808, is read without overflow.
                const auto [at, ec] = std::from_chars(start, p_, v);
                if (ec == std::errc() && at == p_) {
                    out = Json(v);
                    return true;
                }
            } else {
                // Unsigned reading covers everything up to 18446744073709551615; one more
                // overflows and is declined.
                std::uint64_t v = 0;
                const auto [at, ec] = std::from_chars(start, p_, v);
                if (ec == std::errc() && at == p_) {
                    out = Json(v);
                    return true;
                }
            }
            return false;  // out of the integer range: read_json reads it as a real
        }
        // A fraction or exponent makes the number real even when its value is whole: 1.50e2
        // becomes 150.0, not the integer 150. from_chars does not depend on the locale, so the
        // point is always the decimal separator.
        double v = 0;
        const auto [at, ec] = std::from_chars(start, p_, v);
        if (ec != std::errc() || at != p_) return false;  // overflow and underflow go to read_json
        out = Json(v);
        return true;
    }

    // The next unread character; it equals end_ once the text is used up, and must be compared
    // with it before each read.
    const char* p_;
    const char* end_;
};

}  // namespace

// On false, out may hold part of a tree and must not be used.
bool json_detail::read_plain_json(std::string_view text, Json& out) {
    FastReader reader(text);
    return reader.read(out);
}

}  // namespace corvane
