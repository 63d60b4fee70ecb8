/*
 * Checks the preference tables and the validator, feeding JSON text in and comparing either the
 * serialized result or the exact error message. Because messages are compared literally, the tests
 * also fix which check speaks first when several would fail. The last test covers laying an update
 * over earlier values.
 */
#include "preferences.h"

#include <gtest/gtest.h>

#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

Json parse(const std::string& text) { return Json::parse(text); }

// Turns a refusal into text, so accepted and refused input fit one table. Exceptions other than
// ValueError pass through and fail the test.
std::string message_of(const Json& values, const Json* previous = nullptr) {
    try {
        validate_preferences(values, previous);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Preferences, TablesInTheirOrder) {
    std::vector<std::string_view> names;
    for (const PreferenceField& field : FIELDS) names.push_back(field.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"theme", "contrast", "language", "textScale", "reduceMotion",
                                                    "underlineLinks"}));
    EXPECT_EQ(std::vector<std::string_view>(LANGUAGES.begin(), LANGUAGES.end()),
              (std::vector<std::string_view>{"en", "fa", "es", "fr", "he", "zh-Hans", "ja", "de", "ar"}));
}

TEST(Preferences, AllowedAndRefusedValues) {
    struct Case {
        const char* values;
        const char* message;
    };
    // textScale takes values from a fixed set and not from a range: 1.15 and 1.3 pass while 1.2
    // between them is refused. Whole 1 and 1.0 are both fine, but true and "1" are not converted.
    // Names and language codes are case-sensitive.
    const Case cases[] = {
        {R"({"theme": "dark", "contrast": "high", "language": "zh-Hans", "textScale": 1.3, )"
         R"("reduceMotion": "system", "underlineLinks": false})",
         "(no error)"},
        {R"({"textScale": 1})", "(no error)"},
        {R"({"textScale": 1.0})", "(no error)"},
        {R"({"textScale": 1.15})", "(no error)"},
        {R"({"textScale": 1.2})", "Invalid interface preference: textScale"},
        {R"({"textScale": true})", "Invalid interface preference: textScale"},
        {R"({"textScale": "1"})", "Invalid interface preference: textScale"},
        // German and Arabic extend the seven languages; the seven stay valid.
        {R"({"language": "de"})", "(no error)"},
        {R"({"language": "ar"})", "(no error)"},
        {R"({"language": "ja"})", "(no error)"},
        {R"({"language": "it"})", "Invalid interface preference: language"},
        {R"({"language": "AR"})", "Invalid interface preference: language"},
        {R"({"language": "zh-hans"})", "Invalid interface preference: language"},
        {R"({"theme": "Dark"})", "Invalid interface preference: theme"},
        {R"({"theme": null})", "Invalid interface preference: theme"},
        {R"({"contrast": "low"})", "Invalid interface preference: contrast"},
        {R"({"reduceMotion": true})", "Invalid interface preference: reduceMotion"},
        {R"({"underlineLinks": 1})", "Invalid interface preference: underlineLinks"},
        {R"({"underlineLinks": "true"})", "Invalid interface preference: underlineLinks"},
        {R"({"fontSize": 12})", "Unknown interface preference"},
        // Unknown members are refused before any value is looked at.
        {R"({"theme": "neon", "fontSize": 12})", "Unknown interface preference"},
        {R"({"theme": "neon", "language": "it"})", "Invalid interface preference: theme"},
        {R"([])", "Interface preferences must be an object"},
        {R"(null)", "Interface preferences must be an object"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(parse(c.values)), c.message) << c.values;
}

TEST(Preferences, UpdatesLayOverPrevious) {
    const Json previous = parse(R"({"language": "fa", "theme": "light"})");
    const Json out = validate_preferences(parse(R"({"theme": "dark", "textScale": 1.0})"), &previous);
    // language is carried over, theme is replaced at its old position and the new textScale goes
    // to the end. 1.0 keeps its decimal form in the output.
    EXPECT_EQ(json_text(out), R"({"language": "fa", "theme": "dark", "textScale": 1.0})");
    EXPECT_EQ(json_text(previous), R"({"language": "fa", "theme": "light"})");
    // Without previous values an empty update stays empty: no defaults are filled in.
    EXPECT_EQ(json_text(validate_preferences(Json::object())), "{}");
    EXPECT_EQ(json_text(validate_preferences(Json::object(), &previous)), json_text(previous));
}

}  // namespace
}  // namespace corvane
