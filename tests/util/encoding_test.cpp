/*
 * Pins which texts the hex and base64 readers accept and what the writers give back for the same
 * bytes, then checks digests, random ids and token comparison briefly. Accepted texts are decoded
 * and encoded again; refused ones must give an empty result.
 */
#include "util/encoding.h"

#include <gtest/gtest.h>

#include "util/digest.h"

namespace corvane {
namespace {

TEST(Hex, ReadsLenientlyWritesCanonically) {
    const std::pair<const char*, const char*> good[] = {
        {"", ""}, {"00ff", "00ff"}, {" 0A Bc\n\tde\r\n", "0abcde"}, {"\v\f01", "01"}};
    for (const auto& [input, canonical] : good) {
        const auto bytes = hex_decode(input);
        ASSERT_TRUE(bytes) << input;
        EXPECT_EQ(hex_encode(*bytes), canonical);
        // The size worked out from the text alone must match what decoding yields, and below it
        // must refuse the same texts.
        EXPECT_EQ(hex_decoded_size(input), bytes->size());
    }
    // Whitespace may stand between pairs but not inside one, so "0 0" fails. The no-break space is
    // not accepted as whitespace, and its literal is split because "\xa000" would read as one
    // escape.
    for (const std::string& bad : std::initializer_list<std::string>{"0", "0 0", "zz", "0x00", "00 1", "\xc2\xa0" "00", std::string("00\0", 3)}) {
        EXPECT_FALSE(hex_decode(bad)) << bad;
        EXPECT_FALSE(hex_decoded_size(bad)) << bad;
    }
}

TEST(Base64, StrictStandardAndUrlSafe) {
    // Accepted and refused forms follow base64.b64decode(text, validate=True).
    const std::pair<const char*, const char*> good[] = {
        {"", ""}, {"QQ==", "41"}, {"QUI=", "4142"}, {"QUJD", "414243"}, {"+/+/", "fbffbf"}};
    for (const auto& [text, hex] : good) {
        const auto bytes = base64_decode_strict(text);
        ASSERT_TRUE(bytes) << text;
        EXPECT_EQ(hex_encode(*bytes), hex);
        EXPECT_EQ(base64_encode(*bytes), text);
    }
    for (const char* bad : {"QQ", "QQ=", "Q===", "====", "QU JD", "QUJD\n", "QU=D", "-_-_", "QUJD=", "QUJ"}) {
        EXPECT_FALSE(base64_decode_strict(bad)) << bad;
    }
    const Bytes bytes = {0xfb, 0xff, 0xbf, 0x00};
    // The first three bytes give "-_-_", where the standard alphabet has "+/+/"; the single byte
    // left over gives "AA" without padding.
    EXPECT_EQ(base64url_encode(bytes.data(), bytes.size()), "-_-_AA");
}

TEST(Digest, Sha256AndRandomness) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string a = uuid4();
    const std::string b = uuid4();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
    // In a version 4 UUID the character at index 14 is the version and the one at 19 is the
    // variant, one of 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
    EXPECT_TRUE(constant_time_equal("token", "token"));
    EXPECT_FALSE(constant_time_equal("token", "tokem"));
    EXPECT_FALSE(constant_time_equal("token", "token2"));
    EXPECT_EQ(secure_random_bytes(32).size(), 32u);
}

}  // namespace
}  // namespace corvane
