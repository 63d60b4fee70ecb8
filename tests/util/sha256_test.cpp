#include "util/sha256.h"

#include <gtest/gtest.h>

// libcrypto, where the build has it, is the independent reference; the known
// digests of digest_test and the two compressions' agreement hold everywhere.
#if __has_include(<openssl/sha.h>)
#include <openssl/sha.h>
#define CORVANE_TEST_LIBCRYPTO 1
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "util/digest.h"
#include "util/encoding.h"

namespace corvane {
namespace {

using sha256_detail::Digest;

#ifdef CORVANE_TEST_LIBCRYPTO
Digest reference(const std::uint8_t* data, std::size_t size) {
    Digest digest;
    SHA256(data, size, digest.data());
    return digest;
}
#endif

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

#ifdef CORVANE_TEST_LIBCRYPTO
TEST(Sha256, PortableMatchesLibcrypto) {
    const std::vector<std::uint8_t> bytes = noise(32768 + 3);
    for (const std::size_t n : lengths())
        for (std::size_t shift : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << n << " bytes at offset " << shift);
            EXPECT_EQ(sha256_detail::sha256_portable(bytes.data() + shift, n), reference(bytes.data() + shift, n));
        }
}
#endif

TEST(Sha256, AcceleratedMatchesPortable) {
    if (!sha256_detail::sha256_accelerated_available()) GTEST_SKIP() << "no SHA extensions on this processor";
    const std::vector<std::uint8_t> bytes = noise(32768 + 3);
    for (const std::size_t n : lengths())
        for (std::size_t shift : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << n << " bytes at offset " << shift);
            EXPECT_EQ(sha256_detail::sha256_accelerated(bytes.data() + shift, n),
                      sha256_detail::sha256_portable(bytes.data() + shift, n));
        }
}

TEST(Sha256, KnownDigestsOnBothCompressions) {
    // FIPS 180-2: "abc" and the two-block message.
    const std::string abc = "abc";
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const auto hex = [](const Digest& d) { return hex_encode(d.data(), d.size()); };
    const auto* a = reinterpret_cast<const std::uint8_t*>(abc.data());
    const auto* t = reinterpret_cast<const std::uint8_t*>(two.data());
    EXPECT_EQ(hex(sha256_detail::sha256_portable(a, abc.size())),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256_detail::sha256_portable(t, two.size())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hex(sha256_detail::sha256_accelerated(a, abc.size())),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256_detail::sha256_accelerated(t, two.size())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, HexIsTheDigestOfTheBestCompression) {
    const std::vector<std::uint8_t> bytes = noise(256);
    const Digest digest = sha256_detail::sha256_portable(bytes.data(), bytes.size());
    EXPECT_EQ(sha256_hex(bytes.data(), bytes.size()), hex_encode(digest.data(), digest.size()));
}

}  // namespace
}  // namespace corvane
