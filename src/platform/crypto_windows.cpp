#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

#include "platform/crypto.h"

namespace corvane::platform {

namespace {

// The provider is opened once and kept; BCryptHash is safe from any thread.
BCRYPT_ALG_HANDLE sha256_provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) handle = nullptr;
        return handle;
    }();
    return provider;
}

}  // namespace

void sha256(const std::uint8_t* data, std::size_t size, std::uint8_t (&digest)[SHA256_BYTES]) {
    const BCRYPT_ALG_HANDLE provider = sha256_provider();
    if (provider == nullptr || size > 0xFFFFFFFFu ||
        BCryptHash(provider, nullptr, 0, const_cast<PUCHAR>(data), static_cast<ULONG>(size), digest,
                   static_cast<ULONG>(SHA256_BYTES)) != 0)
        throw std::runtime_error("SHA-256 is not available");
}

bool fill_random(std::uint8_t* out, std::size_t size) noexcept {
    return size <= 0xFFFFFFFFu &&
           BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

bool constant_time_equal(const void* a, const void* b, std::size_t size) noexcept {
    const volatile unsigned char* x = static_cast<const volatile unsigned char*>(a);
    const volatile unsigned char* y = static_cast<const volatile unsigned char*>(b);
    unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i) difference = static_cast<unsigned char>(difference | (x[i] ^ y[i]));
    return difference == 0;
}

}  // namespace corvane::platform
