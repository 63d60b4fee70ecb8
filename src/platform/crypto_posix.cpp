/*
 * Fills buffers from OpenSSL's generator.
 */
#include "platform/crypto.h"

#include <openssl/rand.h>

namespace corvane::platform {

bool fill_random(std::uint8_t* out, std::size_t size) noexcept {
    // Compared with 1 because RAND_bytes may return -1, which is truthy.
    return size == 0 || RAND_bytes(out, static_cast<int>(size)) == 1;
}

}  // namespace corvane::platform
