/*
 * Checks the JSON helpers: comparison, truth, member access, release of deep trees and the
 * reader's limits. Most tests run a table of texts through Json::parse or read_json and compare
 * the outcome with an expected value. Json::parse only builds inputs, while read_json is itself
 * under test for what it refuses and what it keeps. No state passes between the tests, and
 * MAX_JSON_DEPTH ties the release test to the nesting the reader accepts.
 */
#include "util/json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "util/errors.h"

namespace corvane {
namespace {

TEST(JsonEqual, ComparesValuesNotRepresentations) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The number rows catch careless conversions. 18446744073709551615 is 2^64-1, whose bits read
    // as a signed integer are -1. 9007199254740993 is 2^53+1, which no double can hold, so
    // comparing both sides as doubles would round it to 9007199254740992 and call them equal.
    const Case cases[] = {
        {"1", "1.0", true},
        {"-3", "-3.0", true},
        {"18446744073709551615", "-1", false},
        {"9007199254740993", "9007199254740992.0", false},
        {"true", "1", false},
        {"false", "0", false},
        {"null", "null", true},
        {"null", "0", false},
        {R"({"a": 1, "b": [1, 2]})", R"({"b": [1.0, 2], "a": 1.0})", true},
        {R"({"a": 1})", R"({"a": 1, "b": null})", false},
        {"[1, 2]", "[2, 1]", false},
        {"[]", "{}", false},
        {R"("é")", R"("\u00e9")", true},
        {R"({"x": {"y": [true]}})", R"({"x": {"y": [1]}})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_equal(Json::parse(c.a), Json::parse(c.b)), c.equal) << c.a << " vs " << c.b;
        // Swapped operands catch a comparison that handles a kind, such as integer against real,
        // on one side only.
        EXPECT_EQ(json_equal(Json::parse(c.b), Json::parse(c.a)), c.equal) << c.b << " vs " << c.a;
    }
}

TEST(JsonTruth, EmptyAndZeroValuesAreFalse) {
    struct Case {
        const char* text;
        bool truth;
    };
    const Case cases[] = {
        {"null", false},   {"false", false},  {"true", true},       {"0", false},     {"0.0", false},
        {"-0.0", false},   {"1", true},       {"-1", true},         {"0.5", true},    {"18446744073709551615", true},
        {R"("")", false},  {R"(" ")", true},  {R"("0")", true},     {R"("false")", true},
        {"[]", false},     {"[null]", true},  {"[[]]", true},       {"{}", false},    {R"({"a": null})", true},
    };
    for (const Case& c : cases) EXPECT_EQ(truthy(read_json(c.text)), c.truth) << c.text;
    EXPECT_FALSE(truthy(Json()));
    EXPECT_FALSE(truthy(Json(std::string())));
    // NaN has no JSON text, so the value is built directly; it counts as true because it is not
    // zero.
    EXPECT_TRUE(truthy(Json(std::nan(""))));
}

TEST(JsonMembers, ReadingNeverInserts) {
    const Json object = Json::parse(R"({"a": "text", "b": 2})");
    EXPECT_EQ(get_text(object, "a"), "text");
    EXPECT_EQ(get_text(object, "b"), std::nullopt);
    EXPECT_EQ(find_member(object, "missing"), nullptr);
    EXPECT_EQ(find_member(Json::array(), "a"), nullptr);
    EXPECT_EQ(object.size(), 2u);

    // The edits go to a copy. Setting "a" replaces its text in place and "c" goes to the end, so
    // with "b" erased the order is a, c.
    Json edited = object;
    set_member(edited, "a", 1);
    set_member(edited, "c", 3);
    EXPECT_TRUE(erase_member(edited, "b"));
    EXPECT_FALSE(erase_member(edited, "b"));
    EXPECT_EQ(edited.dump(), R"({"a":1,"c":3})");
}

TEST(ReleaseJson, FreesAnyTreeAndLeavesNull) {
    // The deepest tree the reader accepts, lists and objects in turn.
    Json deep = 7;
    // Each round wraps the tree once, in a list on even rounds and in an object on odd ones. The
    // sibling "x" or "n" gives each level a second child to free.
    for (int depth = 0; depth < MAX_JSON_DEPTH; ++depth) {
        Json outer = depth % 2 == 0 ? Json::array({std::move(deep), "x"}) : Json::object({{"k", std::move(deep)}, {"n", 1}});
        deep = std::move(outer);
    }
    const Json values[] = {Json(), Json(3.5), Json("text"), Json::array(), Json::object(),
                           read_json(R"({"a": [1, {"b": [[], {}]}], "c": {"d": "e"}})"), deep};
    // Taken by value because release_json changes its argument and the array is const.
    for (Json value : values) {
        release_json(value);
        EXPECT_TRUE(value.is_null());
        // Still usable as any value afterwards.
        value["k"] = 1;
        EXPECT_EQ(value.size(), 1u);
    }
}

TEST(ReadJson, RefusesWhatShouldNotReachTheCore) {
    // Exactly MAX_JSON_DEPTH open brackets pass; the one pair added below goes over the bound.
    const std::string deep_ok = std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']');
    EXPECT_NO_THROW(read_json(deep_ok));
    const std::string too_deep = "[" + deep_ok + "]";
    EXPECT_THROW(read_json(too_deep), ValueError);
    // A million brackets must be refused quickly, never overflow the stack.
    EXPECT_THROW(read_json(std::string(1'000'000, '{')), ValueError);
    // Brackets inside strings do not count as nesting.
    EXPECT_NO_THROW(read_json("[\"" + std::string(5000, '[') + "\"]"));

    // In order: a byte order mark, a byte that is not UTF-8, a trailing comma, no text, NaN, text
    // after the value, a lone surrogate escape, and two numbers beyond the range of a double.
    for (const std::string& bad : {std::string("\xEF\xBB\xBF{}"), std::string("{\"a\": \"\xff\"}"),
                                  std::string("{\"a\": 1,}"), std::string(""), std::string("NaN"),
                                  std::string("[1] x"), std::string("\"\\ud800\""),
                                  std::string("[1e999]"), std::string("-1e400")}) {
        EXPECT_THROW(read_json(bad), ValueError) << bad;
    }
}

TEST(ReadJson, KeepsKeyOrderAndNumberKinds) {
    // The second "z" replaces the value but keeps the first one's place, so 61.5 is written ahead
    // of "a". 60 must stay an integer and not become 60.0.
    const Json value = read_json(R"({"z": 60.0, "a": 60, "m": {"y": 1, "b": 2}, "z": 61.5})");
    EXPECT_EQ(value.dump(), R"({"z":61.5,"a":60,"m":{"y":1,"b":2}})");
    EXPECT_TRUE(value.at("a").is_number_integer());
}

TEST(ReadJson, RepeatedKeysInLargeObjects) {
    std::string text = "{";
    // Writes k0 to k99; the repeated k5 after them must change the value at index 5 without adding
    // a 101st member.
    for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"k5\": \"last\"}";
    const Json value = read_json(text);
    EXPECT_EQ(value.size(), 100u);
    EXPECT_EQ(value.at("k5"), "last");
    EXPECT_EQ(std::next(value.items().begin(), 5).key(), "k5");
}

TEST(ReadJson, ErrorNamesThePosition) {
    try {
        read_json("{\n  \"a\": tru\n}");
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Invalid JSON: syntax error at line 2 column 11");
    }
}

}  // namespace
}  // namespace corvane
