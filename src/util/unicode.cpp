/*
 * Checks, repairs and maps UTF-8 text one code point at a time. The decoder does no validation, so
 * the functions that print or change case first pass their input through sanitize_utf8 and decode
 * only the repaired copy. Repair walks the text with two helpers that share the same lead-byte
 * ranges: one measures a valid sequence, the other says how much of a broken one to replace.
 * Simple case mappings go code point by code point, while full folding is left to utf8proc, which
 * returns a buffer to be freed.
 */
#include "util/unicode.h"

#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace corvane {

namespace {

// Length of the valid sequence starting at `pos`, or 0 when it is invalid.
std::size_t valid_sequence(std::string_view text, std::size_t pos) noexcept {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    const std::size_t left = text.size() - pos;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the final 0, as do
    // stray continuation bytes and leads above 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return (left >= 2 && (byte(pos + 1) & 0xC0) == 0x80) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The length test must precede the reads of the following bytes.
        if (left < 3) return 0;
        const unsigned char b1 = byte(pos + 1);
        if (lead == 0xE0 && b1 < 0xA0) return 0;   // overlong
        if (lead == 0xED && b1 >= 0xA0) return 0;  // surrogate
        if ((b1 & 0xC0) != 0x80 || (byte(pos + 2) & 0xC0) != 0x80) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char b1 = byte(pos + 1);
        if (lead == 0xF0 && b1 < 0x90) return 0;   // overlong
        if (lead == 0xF4 && b1 >= 0x90) return 0;  // above U+10FFFF
        if ((b1 & 0xC0) != 0x80 || (byte(pos + 2) & 0xC0) != 0x80 ||
            (byte(pos + 3) & 0xC0) != 0x80)
            return 0;
        return 4;
    }
    return 0;
}

// How many bytes of an invalid sequence form its maximal subpart (at least 1),
// so that replacement matches the usual "one U+FFFD per subpart" rule.
std::size_t invalid_subpart(std::string_view text, std::size_t pos) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t need = 0;
    // Allowed range of the second byte, narrowed below for the leads that valid_sequence
    // restricts; the two functions must agree on it.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) need = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    // Stops at the first byte that cannot continue the sequence, which is then examined afresh. E2
    // 82 41 gives 2, so 41 survives as "A"; ED A0 80 gives 1, and its three bytes are replaced
    // separately.
    for (; i <= need && pos + i < text.size(); ++i) {
        const unsigned char b = byte(pos + i);
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
    }
    return i;
}

// text must be valid UTF-8. The reserved size is only a hint, because a mapped character may need
// a different number of bytes.
std::string map_code_points(std::string_view text, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) append_utf8(out, static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(next_code_point(text, pos)))));
    return out;
}

}  // namespace

std::size_t code_point_length(std::string_view text) noexcept {
    std::size_t count = 0;
    // Counts the bytes that are not of the form 10xxxxxx, one per code point in valid text.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool is_valid_utf8(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Fast path over ASCII runs.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t n = valid_sequence(text, pos);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

std::string printable_text(std::string_view text) {
    // Repair comes first because next_code_point would misread broken sequences.
    const std::string valid = sanitize_utf8(text);
    std::string out;
    out.reserve(valid.size());
    static constexpr char DIGITS[] = "0123456789abcdef";
    for (std::size_t pos = 0; pos < valid.size();) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(valid, pos);
        // Doubling the backslash keeps a literal "\x1b" in the text distinct from an escaped
        // control character.
        if (c == U'\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // High digit, then low digit: 0x1B is written as \x1b.
            out += DIGITS[c >> 4];
            out += DIGITS[c & 0x0F];
        } else if (c >= 0x80 && c < 0xA0) {
            out += "\\u00";
            out += DIGITS[c >> 4];
            out += DIGITS[c & 0x0F];
        } else {
            // Copies the original bytes of the character, from start to the position the decoder
            // moved to.
            out.append(valid, start, pos - start);
        }
    }
    return out;
}

std::string sanitize_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = valid_sequence(text, pos);
        if (n > 0) {
            out.append(text.substr(pos, n));
            pos += n;
        } else {
            out.append("\xEF\xBF\xBD");
            // At least 1, so the loop makes progress on every kind of broken input.
            pos += invalid_subpart(text, pos);
        }
    }
    return out;
}

// Picks the shortest form by value, six bits per continuation byte: U+20AC becomes E2 82 AC.
// Surrogates and values above U+10FFFF are not filtered here, so the caller must pass a valid code
// point.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t next_code_point(std::string_view text, std::size_t& pos) noexcept {
    const auto byte = [&](std::size_t i) -> char32_t {
        // A position past the end reads as an empty continuation byte, which keeps a cut-off
        // sequence within bounds. pos may still end up beyond the size, so callers loop with < and
        // not !=.
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0x80;
    };
    const char32_t lead = byte(pos);
    if (lead < 0x80) {
        pos += 1;
        return lead;
    }
    if (lead < 0xE0) {
        const char32_t cp = ((lead & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
        pos += 2;
        return cp;
    }
    if (lead < 0xF0) {
        const char32_t cp =
            ((lead & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
        pos += 3;
        return cp;
    }
    const char32_t cp = ((lead & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) |
                        ((byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
    pos += 4;
    return cp;
}

// The result can differ in length from the input: "ß" folds to "ss".
std::string casefold(std::string_view text) {
    const std::string valid = sanitize_utf8(text);
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                            static_cast<utf8proc_ssize_t>(valid.size()), &folded,
                                            UTF8PROC_CASEFOLD);
    // A negative count is a utf8proc error; the repaired but unfolded text is returned instead.
    if (n < 0) return valid;
    // utf8proc allocates the buffer with malloc. The owner frees it even when building the string
    // throws.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(folded, &std::free);
    return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(n));
}

// Maps one code point to one code point regardless of its neighbours, so it is no substitute for
// casefold in caseless comparison.
std::string lowercase(std::string_view text) {
    return map_code_points(sanitize_utf8(text), &utf8proc_tolower);
}

std::string capitalize(std::string_view text) {
    const std::string valid = sanitize_utf8(text);
    // Without this check the decoder would be asked for a character that does not exist.
    if (valid.empty()) return valid;
    std::size_t pos = 0;
    const char32_t first = next_code_point(valid, pos);
    std::string out;
    out.reserve(valid.size());
    // Title case differs from upper case for digraphs: U+01C6 becomes U+01C5, not U+01C4.
    append_utf8(out, static_cast<char32_t>(utf8proc_totitle(static_cast<utf8proc_int32_t>(first))));
    // pos now stands just after the first character, a code point boundary, so the rest is still
    // valid UTF-8.
    out += map_code_points(std::string_view(valid).substr(pos), &utf8proc_tolower);
    return out;
}

bool is_unicode_space(char32_t c) noexcept {
    // The second range ends at 0x20 and so includes the space itself.
    if (c < 0x80) return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20);
    return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
           c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace corvane
