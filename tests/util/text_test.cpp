/*
 * Checks the ASCII text helpers for trimming, lowercasing and caseless comparison. The tables
 * concentrate on bytes just outside the accepted sets, since these helpers must leave other
 * control characters and UTF-8 bytes untouched.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Text, TrimRemovesAsciiWhiteSpaceOnly) {
    // The last row gives its length explicitly, because a view made from a plain literal would
    // stop at the first NUL and be empty.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a b  ", "a b"},
        {"\r\napplication/json\t", "application/json"},
        // Other control characters and non-ASCII blanks stay.
        {"\x1c" "a\x1f", "\x1c" "a\x1f"},
        {"\xc2\xa0" "a\xc2\xa0", "\xc2\xa0" "a\xc2\xa0"},
        {std::string_view("\0a\0", 3), std::string_view("\0a\0", 3)},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(trim(input), expected);
}

TEST(Text, TrimIfTakesTheBlankSet) {
    auto tab_only = [](char c) { return c == '\t'; };
    // The space before "a" stops the trim from the left and the one after it stops it from the
    // right, so both stay.
    EXPECT_EQ(trim_if("\t\t a \t", tab_only), " a ");
    EXPECT_EQ(trim_if("\t\t", tab_only), "");
}

TEST(Text, AsciiLowerChangesOnlyCapitalLetters) {
    EXPECT_EQ(ascii_lower("Screenshot.PNG @[\\]^_ \xc3\x89"), "screenshot.png @[\\]^_ \xc3\x89");
    EXPECT_EQ(ascii_lower('Z'), 'z');
    EXPECT_EQ(ascii_lower('@'), '@');
    // '@' and '[' are the direct neighbours of 'A' and 'Z', so they catch a range that is one too
    // wide.
    EXPECT_EQ(ascii_lower('['), '[');
}

TEST(Text, AsciiIequalsMatchesLettersCaselesslyAndNothingElse) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    // Setting bit 0x20 on both sides without a letter check would make '@' (0x40) equal to '`'
    // (0x60).
    const Case cases[] = {
        {"100-continue", "100-CONTINUE", true},
        {"Content-Type", "content-type", true},
        {"", "", true},
        {"abc", "abcd", false},
        // Pairs that differ only in bit 0x20 but are not letters.
        {"@", "`", false},
        {"[", "{", false},
        {"\\", "|", false},
        {"]", "}", false},
        {"^", "~", false},
        {"-", "\r", false},
        {"1", "\x11", false},
        {"0", "\x10", false},
        {"\xc3\xa9", "\xc3\x89", false},  // é and É: not ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace
}  // namespace corvane
