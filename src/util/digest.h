// Digests and randomness: SHA-256 as lowercase hex (util/sha256.cpp, no
// library), and from the system's cryptography bytes from the secure random
// source, random UUID v4 text, and a constant-time comparison for secrets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/encoding.h"

namespace corvane {

std::string sha256_hex(const std::uint8_t* data, std::size_t size);
inline std::string sha256_hex(std::string_view bytes) {
    return sha256_hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
inline std::string sha256_hex(const Bytes& bytes) { return sha256_hex(bytes.data(), bytes.size()); }

// Bytes from the cryptographically secure source; throws std::runtime_error if it fails.
Bytes secure_random_bytes(std::size_t count);

// A random (version 4) UUID in its 36-character text form.
std::string uuid4();

// Equality of two secrets in time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace corvane
