// SHA-256 written here rather than taken from libcrypto: the digest is what the
// EDID decoder and the batch tool need, and linking libcrypto for it alone
// costs every short-lived process milliseconds of loading and relocation.
// sha256_hex (util/digest.h) uses it; the two compressions are exposed for tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane::sha256_detail {

using Digest = std::array<std::uint8_t, 32>;

// The digest of `size` bytes with the plain C++ compression.
Digest sha256_portable(const std::uint8_t* data, std::size_t size) noexcept;
// Whether this processor has the SHA extensions (with SSE4.1) that the
// accelerated compression needs.
bool sha256_accelerated_available() noexcept;
// The digest with the SHA-extension compression; only when available.
Digest sha256_accelerated(const std::uint8_t* data, std::size_t size) noexcept;
// The digest with the best compression this processor has.
Digest sha256(const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace corvane::sha256_detail
