/*
 * Fills buffers from CNG's system-preferred generator, which takes a null algorithm handle.
 */
#include <windows.h>

#include <bcrypt.h>

#include "platform/crypto.h"

namespace corvane::platform {

bool fill_random(std::uint8_t* out, std::size_t size) noexcept {
    // Larger sizes fail up front: the ULONG cast would turn 0x100000001 into 1.
    return size <= 0xFFFFFFFFu &&
           BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace corvane::platform
