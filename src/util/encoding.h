// Byte encodings: lenient hexadecimal reading with canonical lowercase
// writing, strict standard Base64, and URL-safe unpadded Base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

using Bytes = std::vector<std::uint8_t>;

// Pairs of hexadecimal digits in either case, ASCII white space allowed between
// pairs and at the ends. nullopt for anything else (odd count, a blank inside a pair).
std::optional<Bytes> hex_decode(std::string_view text);
// hex_decode into `out`, reusing its capacity: true with the bytes in `out`,
// or false (and `out` holding no particular bytes) where hex_decode refuses.
bool hex_decode_into(std::string_view text, Bytes& out);
// Number of bytes hex_decode would return, or nullopt; allocates nothing.
std::optional<std::size_t> hex_decoded_size(std::string_view text) noexcept;
std::string hex_encode(const std::uint8_t* data, std::size_t size);
inline std::string hex_encode(const Bytes& bytes) { return hex_encode(bytes.data(), bytes.size()); }
inline std::string hex_encode(std::string_view bytes) {
    return hex_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Standard alphabet with "=" padding; only alphabet characters and correct
// padding are accepted (no white space, no line breaks).
std::optional<Bytes> base64_decode_strict(std::string_view text);
std::string base64_encode(const std::uint8_t* data, std::size_t size);
inline std::string base64_encode(const Bytes& bytes) { return base64_encode(bytes.data(), bytes.size()); }
// URL-safe alphabet ("-" and "_"), no padding.
std::string base64url_encode(const std::uint8_t* data, std::size_t size);

}  // namespace corvane
