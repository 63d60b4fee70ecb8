/*
 * Turns a Json tree into text, or counts the bytes that text would take, with one template walker
 * whose emit steps either append or add to a counter. The writing and the measuring entry points
 * differ only in that template argument; the limit check tries a cheap bound first and measures
 * exactly only when the bound is too high. Strings pass through a shared scan for plain runs and a
 * shared UTF-8 reader, so both forms split them alike and the result is pure ASCII. A non-finite
 * number throws in the middle of a walk, so a string being appended to may keep a partial text.
 */
#include "util/json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "util/byte_changes.h"
#include "util/errors.h"
#include "util/value_text.h"

namespace corvane {

namespace {

// Escaped length of each byte when it stands alone: 1 for plain ASCII, 2 for
// the short escapes, 6 for \u00XX; 0 marks a UTF-8 lead or continuation byte.
constexpr std::array<unsigned char, 256> make_escape_lengths() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= 0x80) t[c] = 0;
        else if (c < 0x20 || c == 0x7F) t[c] = 6;
        else t[c] = 1;
    }
    // Set after the loop, which has just given 1 to the quote and the backslash and 6 to the five
    // control characters.
    t['"'] = 2;
    t['\\'] = 2;
    t['\b'] = 2;
    t['\f'] = 2;
    t['\n'] = 2;
    t['\r'] = 2;
    t['\t'] = 2;
    return t;
}
// Must stay in step with the switch in append_string: a byte given 2 here needs a short escape
// there, or measured and written lengths part.
constexpr auto ESCAPE_LENGTH = make_escape_lengths();
constexpr char HEX[] = "0123456789abcdef";

// Bytes of the UTF-8 sequence led by `lead`, or 0 when `lead` cannot start one.
inline std::size_t sequence_length(unsigned char lead) {
    // C0 and C1 could only start overlong forms of ASCII, and F5 upwards would lie beyond
    // U+10FFFF, so neither counts as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Reads one non-ASCII code point at `pos`; an invalid sequence reads as U+FFFD
// and consumes one byte, so writer and measurer agree on any input.
inline char32_t read_non_ascii(std::string_view s, std::size_t& pos) {
    // Plain char may be signed; without the cast the range and mask tests would see negative
    // values.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t n = sequence_length(b(pos));
    // A sequence cut off by the end of the text is caught here, before a byte past the end is
    // read.
    if (n == 0 || pos + n > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(pos + i) & 0xC0) != 0x80) {
            // Only the lead is consumed, so the bytes after it are looked at afresh: E2 82 41
            // reads as U+FFFD for E2, U+FFFD for the stray 82, then a plain A.
            ++pos;
            return 0xFFFD;
        }
    }
    // The lead gives the top bits and each continuation byte six more: E2 82 AC is 2 << 12 | 2 <<
    // 6 | 0x2C, which is U+20AC.
    char32_t cp = 0;
    if (n == 2) cp = ((b(pos) & 0x1Fu) << 6) | (b(pos + 1) & 0x3Fu);
    else if (n == 3)
        cp = ((b(pos) & 0x0Fu) << 12) | ((b(pos + 1) & 0x3Fu) << 6) | (b(pos + 2) & 0x3Fu);
    else
        cp = ((b(pos) & 0x07u) << 18) | ((b(pos + 1) & 0x3Fu) << 12) |
             ((b(pos + 2) & 0x3Fu) << 6) | (b(pos + 3) & 0x3Fu);
    pos += n;
    return cp;
}

void append_u_escape(std::string& out, unsigned v) {
    char buf[6] = {'\\', 'u', HEX[(v >> 12) & 0xF], HEX[(v >> 8) & 0xF], HEX[(v >> 4) & 0xF],
                   HEX[v & 0xF]};
    out.append(buf, 6);
}

// True when none of the eight bytes needs escaping: no control character,
// no '"', no '\\', no DEL and nothing outside ASCII.
inline bool plain_word(std::uint64_t w) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    // The top bit of a byte ends up set when that byte is zero, as 0 - 1 borrows. XOR with a
    // repeated character turns the bytes equal to it into zeros, which makes this an equality
    // test.
    const auto has_zero = [](std::uint64_t v) { return (v - ONES) & ~v & HIGH; };
    // 0x1F - 0x20 wraps to 0xFF and is flagged, 0x20 - 0x20 is not. A borrow can wrongly flag the
    // byte above, but only when a lower byte was rightly flagged, so the test of the whole word
    // against zero stays exact.
    const std::uint64_t below_space = (w - ONES * 0x20) & ~w & HIGH;
    return ((w & HIGH) | below_space | has_zero(w ^ (ONES * '"')) | has_zero(w ^ (ONES * '\\')) |
            has_zero(w ^ (ONES * 0x7F))) == 0;
}

// Length of the plain run at the start of `s + pos`, eight bytes at a time.
inline std::size_t plain_run(std::string_view s, std::size_t pos) {
    std::size_t run = pos;
    const std::size_t size = s.size();
    while (run + 8 <= size) {
        // Copied rather than read through a cast pointer, since `run` may be at any alignment. The
        // byte order does not matter because only the word as a whole is judged.
        std::uint64_t w;
        std::memcpy(&w, s.data() + run, 8);
        // The byte loop below then finds the exact stop within this word; it also covers the last
        // bytes when fewer than eight remain.
        if (!plain_word(w)) break;
        run += 8;
    }
    while (run < size && ESCAPE_LENGTH[static_cast<unsigned char>(s[run])] == 1) ++run;
    return run - pos;
}

std::size_t string_length(std::string_view s) {
    std::size_t length = 2;
    std::size_t pos = 0;
    const std::size_t size = s.size();
    while (pos < size) {
        const std::size_t run = plain_run(s, pos);
        length += run;
        pos += run;
        if (pos == size) break;
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            length += ESCAPE_LENGTH[c];
            ++pos;
        } else {
            // Beyond U+FFFF the writer needs a surrogate pair, two escapes of six characters. The
            // call also moves `pos` on.
            length += read_non_ascii(s, pos) >= 0x10000 ? 12 : 6;
        }
    }
    return length;
}

void append_string(std::string& out, std::string_view s) {
    out.push_back('"');
    std::size_t pos = 0;
    const std::size_t size = s.size();
    while (pos < size) {
        // Copy runs of plain characters at once.
        const std::size_t run = plain_run(s, pos);
        if (run > 0) {
            out.append(s.data() + pos, run);
            pos += run;
            // The run may have reached the end, where there is no byte left to look at.
            if (pos == size) break;
        }
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c >= 0x80) {
            const char32_t cp = read_non_ascii(s, pos);
            if (cp >= 0x10000) {
                // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, whose top
                // bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
                const char32_t v = cp - 0x10000;
                append_u_escape(out, 0xD800 + static_cast<unsigned>(v >> 10));
                append_u_escape(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
            } else {
                append_u_escape(out, static_cast<unsigned>(cp));
            }
            // read_non_ascii has already advanced `pos`; falling through would skip a byte.
            continue;
        }
        ++pos;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // Reached by DEL and the control characters without a short escape; plain bytes were
            // taken by the run above.
            default: append_u_escape(out, c); break;
        }
    }
    out.push_back('"');
}

std::size_t digits_of(std::uint64_t v) {
    // Starts at one so that 0 counts as one digit.
    std::size_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Shared by the walker and length_bound, so writing, measuring and the limit check refuse the same
// trees.
double checked_real(const Json& value) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) throw ValueError(NON_FINITE_MESSAGE);
    return d;
}

using Member = Json::object_t::value_type;

// Members in writing order: their own, or sorted by key (byte order of UTF-8
// is code-point order).
void ordered_members(const Json& object, bool sort, std::vector<const Member*>& out) {
    // Collects pointers, not copies, so `out` is good only while the object stays unchanged.
    out.clear();
    for (const Member& m : object.get_ref<const Json::object_t&>()) out.push_back(&m);
    if (sort)
        std::sort(out.begin(), out.end(),
                  [](const Member* a, const Member* b) { return a->first < b->first; });
}

// One walker serves both writing and measuring, so the two cannot disagree.
template <bool Measure>
class Walker {
public:
    // Keeps a reference to `format`, which must outlive the walker. `out` may be null when
    // measuring, as that form never touches it.
    Walker(std::string* out, const JsonFormat& format) : out_(out), format_(format) {
        // With indentation the line break replaces the blank after the comma, while the colon
        // keeps its blank unless the format is compact.
        item_sep_ = format.compact || format.indent >= 0 ? "," : ", ";
        key_sep_ = format.compact ? ":" : ": ";
    }

    // Recurses once per nesting level, so the stack grows with the tree's depth. `depth` itself
    // serves only the indentation.
    void walk(const Json& value, int depth) {
        switch (value.type()) {
            case Json::value_t::null: emit("null"); return;
            case Json::value_t::boolean: emit(value.get<bool>() ? "true" : "false"); return;
            case Json::value_t::number_integer: emit_integer(value.get<std::int64_t>()); return;
            case Json::value_t::number_unsigned: emit_unsigned(value.get<std::uint64_t>()); return;
            case Json::value_t::number_float: emit_real(checked_real(value)); return;
            case Json::value_t::string: emit_string(value.get_ref<const std::string&>()); return;
            case Json::value_t::array: walk_list(value.get_ref<const Json::array_t&>(), depth); return;
            case Json::value_t::object: walk_object(value, depth); return;
            case Json::value_t::binary:
                if (is_byte_changes(value)) walk_byte_changes(ByteChanges(value), depth);
                else emit("null");
                return;
            default: emit("null"); return;
        }
    }

    std::size_t length() const { return length_; }

private:
    void emit(std::string_view text) {
        if constexpr (Measure) length_ += text.size();
        else out_->append(text);
    }

    void emit_unsigned(std::uint64_t v) {
        if constexpr (Measure) {
            length_ += digits_of(v);
        } else {
            // The longest value has 20 digits, so the conversion cannot run out of room and its
            // error code needs no check.
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            out_->append(buf, r.ptr);
        }
    }

    void emit_integer(std::int64_t v) {
        if constexpr (Measure) {
            // Negating as unsigned is defined even for the smallest integer, whose magnitude has
            // no signed form: 19 digits and the sign make 20.
            length_ += (v < 0 ? 1 : 0) +
                       digits_of(v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
        } else {
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            out_->append(buf, r.ptr);
        }
    }

    void emit_real(double d) {
        if constexpr (Measure) {
            // A real's length is known only by formatting it; clearing the scratch string between
            // numbers lets it reuse its storage.
            scratch_.clear();
            append_real_text(scratch_, d);
            length_ += scratch_.size();
        } else {
            append_real_text(*out_, d);
        }
    }

    void emit_string(const std::string& s) {
        if constexpr (Measure) length_ += string_length(s);
        else append_string(*out_, s);
    }

    void walk_list(const Json::array_t& items, int depth) {
        // Empty lists stay "[]" even when indenting, without a line break inside.
        if (items.empty()) {
            emit("[]");
            return;
        }
        emit("[");
        bool first = true;
        for (const Json& item : items) {
            // The separator comes before the line break, so no blank trails a line. With indent 2,
            // [1, 2] takes 12 bytes over four lines.
            if (!first) emit(item_sep_);
            first = false;
            newline(depth + 1);
            walk(item, depth + 1);
        }
        newline(depth);
        emit("]");
    }

    void walk_object(const Json& value, int depth) {
        const auto& object = value.get_ref<const Json::object_t&>();
        if (object.empty()) {
            emit("{}");
            return;
        }
        emit("{");
        bool first = true;
        const auto write_member = [&](const Member& m) {
            if (!first) emit(item_sep_);
            first = false;
            newline(depth + 1);
            emit_string(m.first);
            emit(key_sep_);
            walk(m.second, depth + 1);
        };
        if (format_.sort_keys && object.size() > 1) {
            // Local to this call because write_member recurses: a vector shared by the walker
            // would be refilled by a nested object while this loop still runs over it.
            std::vector<const Member*> order;
            ordered_members(value, true, order);
            for (const Member* m : order) write_member(*m);
        } else {
            for (const Member& m : object) write_member(m);
        }
        newline(depth);
        emit("}");
    }

    // The list of {"offset", "before", "after"} objects the node stands for,
    // written as walk_list and walk_object would write it.
    void walk_byte_changes(const ByteChanges& changes, int depth) {
        if (changes.empty()) {
            emit("[]");
            return;
        }
        emit("[");
        bool first = true;
        for (const ByteChange change : changes) {
            if (!first) emit(item_sep_);
            first = false;
            newline(depth + 1);
            emit("{");
            // `key` must arrive with its quotes and needing no escape, since it is emitted as it
            // stands. `leading` marks the object's first member, which gets no separator.
            const auto member = [&](std::string_view key, std::optional<std::uint64_t> number, bool leading) {
                if (!leading) emit(item_sep_);
                newline(depth + 2);
                emit(key);
                emit(key_sep_);
                if (number) emit_unsigned(*number);
                else emit("null");
            };
            const std::optional<std::uint64_t> before = change.before, after = change.after;
            if (format_.sort_keys) {
                // Key order is fixed here by hand; a renamed or added key must be put in its
                // sorted place in this branch.
                member("\"after\"", after, true);
                member("\"before\"", before, false);
                member("\"offset\"", change.offset, false);
            } else {
                member("\"offset\"", change.offset, true);
                member("\"before\"", before, false);
                member("\"after\"", after, false);
            }
            newline(depth + 1);
            emit("}");
        }
        newline(depth);
        emit("]");
    }

    void newline(int depth) {
        // A negative indent means one line; an indent of 0 still breaks lines, only without
        // blanks.
        if (format_.indent < 0) return;
        const std::size_t blanks = static_cast<std::size_t>(format_.indent) * static_cast<std::size_t>(depth);
        if constexpr (Measure) {
            length_ += 1 + blanks;
        } else {
            out_->push_back('\n');
            out_->append(blanks, ' ');
        }
    }

    std::string* out_;
    const JsonFormat& format_;
    std::string_view item_sep_;
    std::string_view key_sep_;
    std::size_t length_ = 0;
    std::string scratch_;
};

// An upper bound of the text's length that looks at no string's bytes: every
// byte of a string writes as at most six characters. Non-finite numbers are
// refused as the writer would.
std::size_t length_bound(const Json& value, const JsonFormat& format, int depth) {
    // These widths mirror the Walker constructor; if its separators grow, the bound must grow with
    // them.
    const std::size_t item_sep = format.compact || format.indent >= 0 ? 1 : 2;
    const std::size_t key_sep = format.compact ? 1 : 2;
    // Uses the children's indentation for the closing bracket too, which sits one level further
    // out and so never needs more.
    const std::size_t line = format.indent < 0 ? 0 : 1 + static_cast<std::size_t>(format.indent) * (depth + 1);
    switch (value.type()) {
        case Json::value_t::string: return 2 + 6 * value.get_ref<const std::string&>().size();
        // The bound holds only while append_real_text writes at most 24 characters.
        case Json::value_t::number_float: checked_real(value); return 24;
        case Json::value_t::array: {
            // For ["ab"] in the default format this gives 2 + 2 + 14 = 18, against 6 bytes
            // actually written.
            std::size_t total = 2 + line;
            for (const Json& item : value.get_ref<const Json::array_t&>())
                total += item_sep + line + length_bound(item, format, depth + 1);
            return total;
        }
        case Json::value_t::object: {
            std::size_t total = 2 + line;
            for (const Member& m : value.get_ref<const Json::object_t&>())
                total += item_sep + line + 2 + 6 * m.first.size() + key_sep + length_bound(m.second, format, depth + 1);
            return total;
        }
        case Json::value_t::binary: {
            if (!is_byte_changes(value)) return 20;
            // As the list of three-member objects it stands for, keys of at most six characters.
            const std::size_t member_line = format.indent < 0 ? 0 : line + static_cast<std::size_t>(format.indent);
            // Each member is charged a separator, a line, a quoted key and a number of up to 20
            // digits. Only the number of changes is needed, so they are not visited.
            const std::size_t object = 2 + member_line + 3 * (item_sep + member_line + 2 + 6 * 6 + key_sep + 20);
            return 2 + line + ByteChanges(value).size() * (item_sep + line + object);
        }
        default: return 20;  // null, booleans and integers
    }
}

}  // namespace

bool json_text_fits(const Json& value, std::size_t limit, const JsonFormat& format) {
    // The bound visits every node before it is compared, so a non-finite number throws even when
    // the limit is generous. A string of two letters has bound 14: limit 14 passes here, limit 10
    // passes only after measuring 4.
    if (length_bound(value, format, 0) <= limit) return true;
    return json_text_length(value, format) <= limit;
}

void append_json_string(std::string& out, std::string_view text) { append_string(out, text); }

void append_json_text(std::string& out, const Json& value, const JsonFormat& format) {
    Walker<false> walker(&out, format);
    walker.walk(value, 0);
}

std::string json_text(const Json& value, const JsonFormat& format) {
    std::string out;
    append_json_text(out, value, format);
    return out;
}

std::size_t json_text_length(const Json& value, const JsonFormat& format) {
    Walker<true> walker(nullptr, format);
    walker.walk(value, 0);
    return walker.length();
}

}  // namespace corvane
