/*
 * Stands in where no random source exists: only empty requests succeed.
 */
#include "platform/crypto.h"

namespace corvane::platform {

bool fill_random(std::uint8_t*, std::size_t size) noexcept { return size == 0; }

}  // namespace corvane::platform
