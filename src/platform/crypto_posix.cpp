#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace corvane::platform {

bool fill_random(std::uint8_t* out, std::size_t size) noexcept {
    return size == 0 || RAND_bytes(out, static_cast<int>(size)) == 1;
}

bool constant_time_equal(const void* a, const void* b, std::size_t size) noexcept {
    return size == 0 || CRYPTO_memcmp(a, b, size) == 0;
}

}  // namespace corvane::platform
