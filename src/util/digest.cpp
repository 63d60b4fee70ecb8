/*
 * Builds random bytes, UUID text and secret comparison on the platform's cryptography calls; a
 * failed random source throws, so uuid4 never formats unfilled bytes.
 */
#include "util/digest.h"

#include <stdexcept>

#include "platform/crypto.h"

namespace corvane {

Bytes secure_random_bytes(std::size_t count) {
    Bytes out(count);
    if (!platform::fill_random(out.data(), out.size())) throw std::runtime_error("The secure random source failed");
    return out;
}

std::string uuid4() {
    Bytes b = secure_random_bytes(16);
    // Keeps the low four bits and sets the version: 0xA7 becomes 0x47. The next line sets the
    // variant bits likewise: 0xFF becomes 0xBF.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    const std::string hex = hex_encode(b);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
    // The comparison below reads a.size() bytes from both sides, so the sizes must match first.
    if (a.size() != b.size()) return false;
    return platform::constant_time_equal(a.data(), b.data(), a.size());
}

}  // namespace corvane
