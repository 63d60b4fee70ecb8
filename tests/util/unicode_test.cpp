#include "util/unicode.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>

#include "util/regex.h"

namespace corvane {
namespace {

TEST(Unicode, LengthValidationAndRepair) {
    EXPECT_EQ(code_point_length("a\u00e9\u4e2d\U0001F600"), 4u);
    EXPECT_TRUE(is_valid_utf8("a\u00e9\u4e2d\U0001F600"));
    // Overlong, surrogate, above U+10FFFF, truncated, stray continuation.
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    // One replacement per maximal invalid subpart, as Python's errors="replace".
    EXPECT_EQ(sanitize_utf8("a\xe2\x82" "b"), "a\uFFFD" "b");
    EXPECT_EQ(sanitize_utf8("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(sanitize_utf8("\xf0\x9f\x98"), "\uFFFD");
}

TEST(Unicode, CaseFoldingAndCapitalisation) {
    EXPECT_EQ(casefold("Straße"), "strasse");
    EXPECT_EQ(casefold("OBS.EXE"), "obs.exe");
    EXPECT_EQ(casefold("ΣΊΣΥΦΟΣ"), casefold("σίσυφος"));
    EXPECT_EQ(capitalize("screenshot artifact"), "Screenshot artifact");
    EXPECT_EQ(capitalize("SCREEN Sharing"), "Screen sharing");
    EXPECT_EQ(capitalize("\u00e9t\u00c9"), "\u00c9t\u00e9");
    EXPECT_EQ(capitalize(""), "");
    EXPECT_EQ(lowercase("Serial Number"), "serial number");
}

TEST(Regex, UnicodeAwareAndCaseless) {
    const Regex shot("screenshot|скриншот|スクリーンショット", true);
    EXPECT_TRUE(shot.search("My ScreenShot 2026.png"));
    EXPECT_TRUE(shot.search("СКРИНШОТ.png"));
    EXPECT_TRUE(shot.search("スクリーンショット 2026.png"));
    EXPECT_FALSE(shot.search("holiday.png"));
    EXPECT_FALSE(shot.search("bad \xff utf8"));

    const Regex word(R"(\w+)");
    EXPECT_TRUE(word.full_match("caf\u00e9"));
    EXPECT_FALSE(word.full_match("caf\u00e9 bar"));
    EXPECT_THROW(Regex("("), std::invalid_argument);
}

// Python's str.isspace() is defined on the character database: category Zs,
// or bidirectional class WS, B or S. utf8proc carries both, so every code
// point is checked against that definition rather than against a copied list.
TEST(Unicode, WhiteSpaceIsPythonsIsspace) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
        const bool expected = property->category == UTF8PROC_CATEGORY_ZS ||
                              property->bidi_class == UTF8PROC_BIDI_CLASS_WS ||
                              property->bidi_class == UTF8PROC_BIDI_CLASS_B ||
                              property->bidi_class == UTF8PROC_BIDI_CLASS_S;
        ASSERT_EQ(is_unicode_space(c), expected) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

}  // namespace
}  // namespace corvane
