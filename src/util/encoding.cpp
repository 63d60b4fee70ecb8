/*
 * Converts bytes to and from hexadecimal and Base64 text. Decoding goes through 256-entry tables
 * built at compile time, where -1 marks a character outside the alphabet, so checking and
 * converting a character are one lookup. Hex decoding first tries unbroken pairs and, failing
 * that, measures the text with the lenient counter before it writes again. Both Base64 writers
 * share one encoder and differ only in alphabet and padding.
 */
#include "util/encoding.h"

#include <array>
#include <cstring>

namespace corvane {

namespace {

// The element type is signed char so that -1 fits even where plain char is unsigned.
constexpr std::array<signed char, 256> make_hex_values() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<signed char>(c - 'A' + 10);
    return t;
}
constexpr auto HEX_VALUE = make_hex_values();

inline bool ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The cast matters where char is signed: a byte such as 0xE9 would otherwise become a negative
// index.
inline int hex_value(char c) { return HEX_VALUE[static_cast<unsigned char>(c)]; }

constexpr char STANDARD[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char URLSAFE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<signed char, 256> make_b64_values() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    // The bound of 64 leaves out the terminating null. '=' keeps -1, so the decoder refuses
    // padding in the middle of its data.
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(STANDARD[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto B64_VALUE = make_b64_values();

std::string encode64(const std::uint8_t* data, std::size_t size, const char* alphabet, bool pad) {
    std::string out;
    // Rounds up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: 0x4D 0x61 0x6E gives 19, 22, 5
        // and 46, which is TWFu.
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const std::size_t rest = size - i;
    if (rest > 0) {
        // The absent bytes count as zero bits: a lone 0x4D gives indexes 19 and 16, so TQ== with
        // padding and TQ without.
        std::uint32_t v = data[i] << 16;
        if (rest == 2) v |= data[i + 1] << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

}  // namespace

std::optional<std::size_t> hex_decoded_size(std::string_view text) noexcept {
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && ascii_space(text[i])) ++i;
        if (i == n) return count;
        // A blank has the value -1, so "4 a" is refused here, while "4a 6B" counts two bytes.
        if (i + 1 >= n || hex_value(text[i]) < 0 || hex_value(text[i + 1]) < 0) return std::nullopt;
        i += 2;
        ++count;
    }
}

bool hex_decode_into(std::string_view text, Bytes& out) {
    // Canonical text (contiguous pairs) is the common case: one pass, falling
    // back to the lenient reading at the first character that is not a digit.
    if (text.size() % 2 == 0) {
        out.resize(text.size() / 2);
        std::size_t i = 0;
        for (; i < out.size(); ++i) {
            const int high = hex_value(text[2 * i]);
            const int low = hex_value(text[2 * i + 1]);
            // The OR is negative as soon as either digit is -1, so one test covers both.
            if ((high | low) < 0) break;
            out[i] = static_cast<std::uint8_t>((high << 4) | low);
        }
        if (i == out.size()) return true;
    }
    // This checks the whole text, so the loop below can index it without bounds tests. That loop
    // stops at the byte count and leaves trailing blanks unread.
    const auto size = hex_decoded_size(text);
    if (!size) return false;
    out.clear();
    out.reserve(*size);
    std::size_t i = 0;
    while (out.size() < *size) {
        while (ascii_space(text[i])) ++i;
        out.push_back(static_cast<std::uint8_t>((hex_value(text[i]) << 4) | hex_value(text[i + 1])));
        i += 2;
    }
    return true;
}

std::optional<Bytes> hex_decode(std::string_view text) {
    Bytes out;
    if (!hex_decode_into(text, out)) return std::nullopt;
    return out;
}

std::string hex_encode(const std::uint8_t* data, std::size_t size) {
    // Both digits of every byte value, looked up at once.
    static constexpr auto PAIRS = [] {
        constexpr char DIGITS[] = "0123456789abcdef";
        std::array<char, 512> pairs{};
        for (int b = 0; b < 256; ++b) {
            pairs[2 * b] = DIGITS[b >> 4];
            pairs[2 * b + 1] = DIGITS[b & 0xF];
        }
        return pairs;
    }();
    std::string out(size * 2, '\0');
    char* to = out.data();
    // Byte 0xAF copies the two characters starting at PAIRS[350], 'a' and 'f'.
    for (std::size_t i = 0; i < size; ++i) std::memcpy(to + 2 * i, &PAIRS[2 * data[i]], 2);
    return out;
}

std::optional<Bytes> base64_decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t data_chars = text.size() - padding;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_chars; ++i) {
        const int v = B64_VALUE[static_cast<unsigned char>(text[i])];
        if (v < 0) return std::nullopt;
        // Old bits may fall off the top of acc: at most 12 are pending here, because the step
        // below brings the count back under 8.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // A final quantum of one data character (plus "===") cannot encode a byte.
    if (padding > 0 && (data_chars % 4) + padding != 4) return std::nullopt;
    return out;
}

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
    return encode64(data, size, STANDARD, true);
}

std::string base64url_encode(const std::uint8_t* data, std::size_t size) {
    return encode64(data, size, URLSAFE, false);
}

}  // namespace corvane
