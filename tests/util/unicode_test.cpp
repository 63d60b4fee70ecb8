#include "util/unicode.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane
