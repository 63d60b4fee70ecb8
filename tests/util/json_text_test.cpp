/*
 * Checks the JSON writer against texts in Python's json.dumps style, together with the function
 * that computes the length of that text. Nearly every test calls both, because json_text_length
 * must equal the size of what json_text returns for the same value and format. Both must also
 * refuse the same numbers and treat broken UTF-8 alike.
 */
#include "util/json_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "util/errors.h"

namespace corvane {
namespace {

Json parse(const char* text) { return Json::parse(text); }

struct TextCase {
    const char* input;
    JsonFormat format;
    const char* expected;  // from python3: json.dumps(value, ensure_ascii=True, ...)
};

class JsonTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonTextCases, WritesAndMeasuresAlike) {
    const TextCase& c = GetParam();
    const Json value = parse(c.input);
    EXPECT_EQ(json_text(value, c.format), c.expected);
    // The expected texts are pure ASCII, so their byte count is also their character count.
    EXPECT_EQ(json_text_length(value, c.format), std::string(c.expected).size());
}

// The sorted forms order nested objects too, and "é" comes after "z" although it is written as an
// ASCII escape. In the last case 123456789012345678.0 comes out as 1.2345678901234568e+17, the
// shortest digits that read back as the same double.
INSTANTIATE_TEST_SUITE_P(
    Forms, JsonTextCases,
    ::testing::Values(
        TextCase{R"({"b": [1, 2.0, 1e16, 1e-05, -0.0], "a": {}})", JSON_DEFAULT,
                 R"({"b": [1, 2.0, 1e+16, 1e-05, -0.0], "a": {}})"},
        TextCase{R"({"b": [1, {"y": 1, "x": null}], "a": []})", JSON_COMPACT,
                 R"({"b":[1,{"y":1,"x":null}],"a":[]})"},
        TextCase{R"({"b": 1, "a": {"d": true, "c": false}, "é": 0, "z": 2})", JSON_SORTED,
                 R"({"a": {"c": false, "d": true}, "b": 1, "z": 2, "\u00e9": 0})"},
        TextCase{R"({"b": 1, "a": [{"d": 1, "c": 2}]})", JSON_COMPACT_SORTED, R"({"a":[{"c":2,"d":1}],"b":1})"},
        TextCase{"\"\\u00e9\\ud83d\\ude00\\u007f\\u0001/\\\"\\\\\\b\\f\\n\\r\\t\"", JSON_DEFAULT,
                 "\"\\u00e9\\ud83d\\ude00\\u007f\\u0001/\\\"\\\\\\b\\f\\n\\r\\t\""},
        TextCase{R"({"a": [], "b": {}, "c": [1, {"x": 1}]})", JSON_INDENTED,
                 "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    {\n      \"x\": 1\n    }\n  ]\n}"},
        TextCase{"[18446744073709551615, -9223372036854775808, 0.1, 123456789012345678.0]", JSON_DEFAULT,
                 "[18446744073709551615, -9223372036854775808, 0.1, 1.2345678901234568e+17]"}));

TEST(JsonText, RefusesNonFiniteNumbers) {
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        Json value = Json::object();
        // The bad number sits inside a list inside an object, so the refusal must come from the
        // walk through the children and not just from a check of the top value.
        value["nested"] = Json::array({1, bad});
        EXPECT_THROW(json_text(value), ValueError);
        EXPECT_THROW(json_text_length(value), ValueError);
    }
}

TEST(JsonText, InvalidUtf8IsWrittenAsReplacementConsistently) {
    // FF gives one replacement and the cut sequence E2 82 gives two, one for each byte. The
    // literal is split because "b" would otherwise be read as another hex digit of the escape.
    const Json value = std::string("a\xff" "b\xe2\x82");
    EXPECT_EQ(json_text(value), R"("a\ufffdb\ufffd\ufffd")");
    EXPECT_EQ(json_text_length(value), json_text(value).size());
}

TEST(JsonText, EveryByteInEveryPositionOfAWord) {
    // Plain runs are scanned eight bytes at a time: each byte must still be
    // classified exactly wherever it sits.
    for (int b = 0; b < 256; ++b) {
        // Sixteen bytes make two whole words, so the odd byte meets each position in both of them.
        for (std::size_t pos = 0; pos < 16; ++pos) {
            std::string text(16, 'a');
            text[pos] = static_cast<char>(b);
            const std::string written = json_text(Json(text));
            EXPECT_EQ(json_text_length(Json(text)), written.size()) << b << " at " << pos;
            const bool plain = b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
            EXPECT_EQ(written.size() == 18, plain) << b << " at " << pos;
        }
    }
}

TEST(JsonText, DeepNestingAtTheReaderBound) {
    Json value = Json::array();
    // Starts at 1 because the innermost empty list is already one level; each level then writes
    // two brackets.
    for (int i = 1; i < MAX_JSON_DEPTH; ++i) value = Json::array({std::move(value)});
    const std::string text = json_text(value, JSON_COMPACT);
    EXPECT_EQ(text.size(), 2u * MAX_JSON_DEPTH);
    EXPECT_EQ(json_text_length(value, JSON_COMPACT), text.size());
}

}  // namespace
}  // namespace corvane
