// UTF-16 record text to UTF-8 and back: NUL-terminated and full fields,
// surrogate pairs, and lone surrogates or invalid UTF-8 replaced.
#include "util/utf16.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Utf16, ToUtf8) {
    struct Case {
        std::u16string units;
        std::string utf8;
        bool round_trips;
    };
    const Case cases[] = {
        {u"Generic PnP Monitor", "Generic PnP Monitor", true},
        {u"\u00c4\u20ac", "\xc3\x84\xe2\x82\xac", true},
        {std::u16string{0xd83d, 0xdda5}, "\xf0\x9f\x96\xa5", true},              // U+1F5A5 as a pair
        {std::u16string{u'a', 0xd83d, u'b'}, "a\xef\xbf\xbd" "b", false},         // high surrogate alone
        {std::u16string{0xdda5, 0xd83d}, "\xef\xbf\xbd\xef\xbf\xbd", false},    // reversed pair
        {std::u16string{u'x', 0xd83d}, "x\xef\xbf\xbd", false},                   // cut after a high surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16_to_utf8(c.units), c.utf8);
        EXPECT_EQ(utf8_to_utf16(c.utf8) == c.units, c.round_trips) << c.utf8;
    }
}

TEST(Utf16, RecordFieldsEndAtTheFirstNulOrTheirSize) {
    const char16_t terminated[8] = {u'D', u'1', 0, u'X', u'X', u'X', u'X', u'X'};
    EXPECT_EQ(utf16_to_utf8(terminated, 8), "D1");
    const char16_t full[4] = {u'A', u'B', u'C', u'D'};
    EXPECT_EQ(utf16_to_utf8(full, 4), "ABCD");
    EXPECT_EQ(utf16_to_utf8(full, 0), "");
}

TEST(Utf16, FromUtf8ReplacesInvalidSequences) {
    EXPECT_EQ(utf8_to_utf16("DISPLAY1"), u"DISPLAY1");
    EXPECT_EQ(utf8_to_utf16("\xf0\x9f\x96\xa5"), (std::u16string{0xd83d, 0xdda5}));
    EXPECT_EQ(utf8_to_utf16("a\xff" "b"), (std::u16string{u'a', 0xfffd, u'b'}));
    EXPECT_EQ(utf8_to_utf16("\xed\xa0\xbd"), (std::u16string(3, 0xfffd)));  // an encoded surrogate
}

}  // namespace
}  // namespace corvane
