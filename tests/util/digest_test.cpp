/*
 * Compares SHA-256 digests in hex with fixed known values, first on one thread and then on four at
 * once, and checks constant_time_equal() on pairs that differ in a single byte or in length. The
 * digest cases also cover empty input, a null pointer with length 0 and input of a million bytes.
 */
#include "util/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// Known digests (FIPS 180-2 examples and Python's hashlib for the rest).
TEST(Sha256Hex, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // 768 bytes holding each byte value three times, so NUL and values above 127 are hashed too.
    // It fills exactly twelve 64-byte blocks, which leaves the padding a block of its own.
    std::string ramp;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i) ramp.push_back(static_cast<char>(i));
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {ramp, "f3a25aa93aa2fbba28d79260535bbd6a5eb0fc1c24a8b0f04e12b484c1dfe363"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        EXPECT_EQ(sha256_hex(c.input), c.digest);
        // Repeated calls reuse per-thread state; they must not carry anything over.
        EXPECT_EQ(sha256_hex(c.input), c.digest);
    }
    EXPECT_EQ(sha256_hex(nullptr, 0), cases[0].digest);
}

TEST(Sha256Hex, SameResultOnEveryThread) {
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] {
            // Each thread writes only its own element, and the vector is not resized while they
            // run, so no lock is needed. The results are read after every join.
            for (int i = 0; i < 1000; ++i) results[t] = sha256_hex("abc");
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& digest : results)
        EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ConstantTimeEqual, ComparesEveryByteAndTheLength) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    } const cases[] = {
        {"", "", true},
        {"secret-token", "secret-token", true},
        {"secret-token", "secret-tokeN", false},  // differs only in the last byte
        {"Secret-token", "secret-token", false},  // only in the first
        {"secret", "secret-token", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},  // past a NUL
    };
    // Each pair is tried both ways round, so a shorter first argument and a shorter second one are
    // both covered.
    for (const Case& c : cases) {
        EXPECT_EQ(constant_time_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(constant_time_equal(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace
}  // namespace corvane
