#include "util/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <vector>

#include "util/digest.h"
#include "util/encoding.h"

namespace corvane {
namespace {

using sha256_detail::Digest;

Digest reference(const std::uint8_t* data, std::size_t size) {
    Digest digest;
    SHA256(data, size, digest.data());
    return digest;
}

// Pseudo-random bytes, so that every byte position and padding case is met
// with values of all bits.
std::vector<std::uint8_t> noise(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = 0x12345678;
    for (auto& byte : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// Every length up to five blocks crosses each padding boundary (55, 56, 63,
// 64 bytes of tail) several times; the larger ones are whole EDIDs.
std::vector<std::size_t> lengths() {
    std::vector<std::size_t> out;
    for (std::size_t n = 0; n <= 320; ++n) out.push_back(n);
    for (std::size_t n : {1023u, 1024u, 4095u, 4096u, 4097u, 32768u}) out.push_back(n);
    return out;
}

TEST(Sha256, PortableMatchesLibcrypto) {
    const std::vector<std::uint8_t> bytes = noise(32768 + 3);
    for (const std::size_t n : lengths())
        for (std::size_t shift : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << n << " bytes at offset " << shift);
            EXPECT_EQ(sha256_detail::sha256_portable(bytes.data() + shift, n), reference(bytes.data() + shift, n));
        }
}

TEST(Sha256, AcceleratedMatchesLibcrypto) {
    if (!sha256_detail::sha256_accelerated_available()) GTEST_SKIP() << "no SHA extensions on this processor";
    const std::vector<std::uint8_t> bytes = noise(32768 + 3);
    for (const std::size_t n : lengths())
        for (std::size_t shift : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << n << " bytes at offset " << shift);
            EXPECT_EQ(sha256_detail::sha256_accelerated(bytes.data() + shift, n),
                      reference(bytes.data() + shift, n));
        }
}

TEST(Sha256, HexIsTheDigestOfTheBestCompression) {
    const std::vector<std::uint8_t> bytes = noise(256);
    const Digest digest = reference(bytes.data(), bytes.size());
    EXPECT_EQ(sha256_hex(bytes.data(), bytes.size()), hex_encode(digest.data(), digest.size()));
}

}  // namespace
}  // namespace corvane
