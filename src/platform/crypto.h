// The system's cryptography: SHA-256 and the secure random source (OpenSSL's
// libcrypto on Linux and macOS, CNG's bcrypt on Windows), and a comparison
// whose time does not depend on where two secrets differ.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::platform {

inline constexpr std::size_t SHA256_BYTES = 32;

// Throws std::runtime_error when the system's implementation fails.
void sha256(const std::uint8_t* data, std::size_t size, std::uint8_t (&digest)[SHA256_BYTES]);

// Fills `out` from the secure random source; false when it fails.
bool fill_random(std::uint8_t* out, std::size_t size) noexcept;

// Equality of `size` bytes in time that depends only on `size`.
bool constant_time_equal(const void* a, const void* b, std::size_t size) noexcept;

}  // namespace corvane::platform
