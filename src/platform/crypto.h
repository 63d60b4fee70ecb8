// The system's secure random source (OpenSSL's libcrypto on Linux and macOS,
// CNG's bcrypt on Windows), and a comparison whose time does not depend on
// where two secrets differ. SHA-256 is the project's own (util/sha256.h): it
// needs no system service.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::platform {

// Fills `out` from the secure random source; false when it fails.
bool fill_random(std::uint8_t* out, std::size_t size) noexcept;

// Equality of `size` bytes in time that depends only on `size`.
bool constant_time_equal(const void* a, const void* b, std::size_t size) noexcept;

}  // namespace corvane::platform
