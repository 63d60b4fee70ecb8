/*
 * Checks that values turn into the same text as in Python, and that rounding and short number
 * formatting give the expected digits. real_text covers doubles, value_text follows str and
 * repr_text follows repr. The difference shows in strings: value_text leaves a string bare at the
 * top but quotes it inside a list or object.
 */
#include "util/value_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ValueText, MatchesPythonStr) {
    // Expected texts from python3: str(value) / repr(float).
    const std::pair<double, const char*> reals[] = {
        {60.0, "60.0"},       {59.94, "59.94"},    {0.1, "0.1"},
        {1e16, "1e+16"},      {9999999999999998.0, "9999999999999998.0"},
        {1e-4, "0.0001"},     {1e-5, "1e-05"},     {0.00001234, "1.234e-05"},
        {-0.0, "-0.0"},       {5e-324, "5e-324"},  {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {267.65, "267.65"},   {2.2, "2.2"},        {-1920.0, "-1920.0"},
        {1e22, "1e+22"},      {123456789.125, "123456789.125"},
    };
    // The rows straddle the switches to exponent form: 9999999999999998.0 stays plain but 1e16
    // does not, and 0.0001 stays plain but 1e-5 does not.
    for (const auto& [value, text] : reals) EXPECT_EQ(real_text(value), text) << text;

    EXPECT_EQ(value_text(Json(nullptr)), "None");
    EXPECT_EQ(value_text(Json(true)), "True");
    EXPECT_EQ(value_text(Json(false)), "False");
    EXPECT_EQ(value_text(Json(-7)), "-7");
    EXPECT_EQ(value_text(Json(18446744073709551615ULL)), "18446744073709551615");
    EXPECT_EQ(value_text(Json("plain 'text'")), "plain 'text'");
    // Single quotes are the rule, but "it's" contains one and so gets double quotes.
    EXPECT_EQ(value_text(Json::parse(R"(["a", 1, 2.5, null, true, {"k": "it's"}])")),
              R"(['a', 1, 2.5, None, True, {'k': "it's"}])");
    // The zero-width space U+200B is escaped because it is not printable, while é is kept as it
    // is.
    EXPECT_EQ(repr_text(Json("tab\there\n\u00e9\u200b")), "'tab\\there\\n\u00e9\\u200b'");
    EXPECT_EQ(real_text(std::numeric_limits<double>::infinity()), "inf");
}

// 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit, 0.12 and
// 0.38. 2.675 is stored slightly below its decimal value, so it is no tie and gives 2.67.
TEST(RoundTo, TiesToEvenOnTheExactBinaryValue) {
    // Expected values from python3: round(x, n).
    const std::tuple<double, int, double> cases[] = {
        {2.675, 2, 2.67},  {0.125, 2, 0.12},  {0.375, 2, 0.38},     {59.789541, 3, 59.79},
        {148.5, 3, 148.5}, {2.5, 0, 2.0},     {-0.0005, 3, -0.001}, {1.78, 3, 1.78},
        {100.0 / 178.0, 3, 0.562}, {1e300, 3, 1e300},
    };
    for (const auto& [value, places, expected] : cases)
        EXPECT_EQ(round_to(value, places), expected) << value << " to " << places;
}

// Unlike real_text, whole numbers get no ".0", and digits past the sixth are rounded away: 1234567
// gives 1.23457e+06.
TEST(GeneralFormat, SixSignificantDigits) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},        {1.0, "1"},        {0.5, "0.5"},         {2.25, "2.25"},
        {1e-05, "1e-05"},  {100000.0, "100000"}, {1e6, "1e+06"},    {0.0001, "0.0001"},
        {1234567.0, "1.23457e+06"}, {-3.5, "-3.5"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(general_format(value), text);
}

}  // namespace
}  // namespace corvane
