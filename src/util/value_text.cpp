/*
 * Writes JSON values and doubles as text in the manner of Python literals, and rounds doubles by
 * way of their decimal text. The value functions share one recursive walk whose flag decides only
 * whether a string at the top is quoted; strings inside lists and objects are quoted in both
 * forms. Reals from the walk go through append_real_text, so a number reads the same alone or
 * nested. The append functions add to the caller's string and leave what it already holds.
 */
#include "util/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <utf8proc.h>

#include "util/unicode.h"

namespace corvane {

namespace {

// Twenty characters hold the longest long long, sign included, so the conversion fits the 24 and
// its error code needs no check.
void append_int(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

bool printable(char32_t cp) {
    // The plain space shares category ZS with spaces such as U+00A0, which must be escaped, so it
    // is let through first.
    if (cp == U' ') return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_ZS:
            return false;
        default:
            return true;
    }
}

void append_hex_escape(std::string& out, char kind, char32_t cp, int digits) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('\\');
    out.push_back(kind);
    // Highest digit first: U+00A0 with two digits shifts by 4, then 0, giving a0.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(HEX[(cp >> shift) & 0xF]);
}

void append_repr_string(std::string& out, std::string_view raw) {
    const std::string text = sanitize_utf8(raw);
    const bool has_single = text.find('\'') != std::string::npos;
    const bool has_double = text.find('"') != std::string::npos;
    // Double quotes are used just when they save escaping: it's becomes "it's", while text holding
    // both kinds keeps single quotes and escapes the single ones inside.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    out.push_back(quote);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = next_code_point(text, pos);
        if (cp == static_cast<char32_t>(quote) || cp == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == U'\t') {
            out += "\\t";
        } else if (cp == U'\n') {
            out += "\\n";
        } else if (cp == U'\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            append_hex_escape(out, 'x', cp, 2);
        } else if (cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (printable(cp)) {
            append_utf8(out, cp);
        } else if (cp < 0x100) {
            append_hex_escape(out, 'x', cp, 2);
        } else if (cp < 0x10000) {
            append_hex_escape(out, 'u', cp, 4);
        } else {
            append_hex_escape(out, 'U', cp, 8);
        }
    }
    out.push_back(quote);
}

void append_value(std::string& out, const Json& value, bool repr) {
    switch (value.type()) {
        case Json::value_t::null:
            out += "None";
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "True" : "False";
            return;
        case Json::value_t::number_integer:
            append_int(out, value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            append_real_text(out, value.get<double>());
            return;
        case Json::value_t::string:
            if (repr) append_repr_string(out, value.get_ref<const std::string&>());
            else out += value.get_ref<const std::string&>();
            return;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const Json& item : value) {
                if (!first) out += ", ";
                first = false;
                // Nested items are quoted even for value_text, so a list holding the text a reads
                // ['a'].
                append_value(out, item, true);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ", ";
                first = false;
                append_repr_string(out, key);
                out += ": ";
                append_value(out, item, true);
            }
            out.push_back('}');
            return;
        }
        // Binary and discarded values have no literal form here and read as None.
        default:
            out += "None";
            return;
    }
}

}  // namespace

void append_real_text(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // The shortest round-trip digits, then laid out as Python's repr does.
    char buf[40];
    // For 60.0 this gives 6e+01: digits 6, exponent 1, so point is 2 and one zero is padded before
    // the ".0". For 0.00012 it gives 1.2e-04: point is -3, and three zeros go between "0." and 12.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    // Taking the sign off first also gives negative zero as -0.0.
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    // from_chars rejects a leading plus sign, so it is stepped over; a minus is accepted and kept.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    if (exponent >= -4 && exponent < 16) {
        const int point = exponent + 1;  // digits before the decimal point
        const int count = static_cast<int>(digits.size());
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (point >= count) {
            out += digits;
            out.append(static_cast<std::size_t>(point - count), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(point));
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(exponent);
    // The exponent has at least two digits, as in 1e-05.
    if (magnitude < 10) out.push_back('0');
    append_int(out, magnitude);
}

std::string real_text(double value) {
    std::string out;
    append_real_text(out, value);
    return out;
}

std::string value_text(const Json& value) {
    std::string out;
    append_value(out, value, false);
    return out;
}

std::string repr_text(const Json& value) {
    std::string out;
    append_value(out, value, true);
    return out;
}

double round_to(double value, int places) {
    if (!std::isfinite(value)) return value;
    // Correctly rounded decimal text of the exact binary value, read back.
    char buf[400];
    // Rounding the exact expansion gives 2.67 for 2.675 at two places, since the stored binary
    // value lies just below the tie.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    // A large value with many places can overflow the buffer; the value then comes back unrounded.
    if (r.ec != std::errc()) return value;
    double out = 0;
    std::from_chars(buf, r.ptr, out);
    return out;
}

std::string general_format(double value) {
    char buf[64];
    // %g switches to exponent form by itself: 1234567 becomes 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

}  // namespace corvane
