#include "platform/crypto.h"

namespace corvane::platform {

// Every byte is read and folded in, through volatile reads the compiler may
// not cut short once a difference is known.
bool constant_time_equal(const void* a, const void* b, std::size_t size) noexcept {
    const volatile unsigned char* x = static_cast<const volatile unsigned char*>(a);
    const volatile unsigned char* y = static_cast<const volatile unsigned char*>(b);
    unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i) difference = static_cast<unsigned char>(difference | (x[i] ^ y[i]));
    return difference == 0;
}

}  // namespace corvane::platform
