/*
 * Holds the table of display preferences and checks an update against it. validate_preferences
 * looks up each name with field, compares the value with that entry's allowed list and lays it
 * over a copy of the earlier preferences.
 */
#include "preferences.h"

#include <algorithm>
#include <string>

#include "util/errors.h"

namespace corvane {

namespace {

std::vector<Json> texts(std::initializer_list<std::string_view> values) {
    std::vector<Json> result;
    for (std::string_view value : values) result.emplace_back(std::string(value));
    return result;
}

std::vector<Json> language_values() {
    std::vector<Json> result;
    for (std::string_view language : LANGUAGES) result.emplace_back(std::string(language));
    return result;
}

const PreferenceField* field(std::string_view name) {
    for (const PreferenceField& entry : FIELDS)
        if (entry.name == name) return &entry;
    return nullptr;
}

}  // namespace

const std::array<PreferenceField, 6> FIELDS = {{
    {"theme", texts({"dark", "light", "system"})},
    {"contrast", texts({"high", "normal", "system"})},
    {"language", language_values()},
    {"textScale", {Json(1), Json(1.15), Json(1.3)}},
    {"reduceMotion", texts({"on", "off", "system"})},
    {"underlineLinks", {Json(true), Json(false)}},
}};

Json validate_preferences(const Json& values, const Json* previous) {
    if (!values.is_object()) throw ValueError("Interface preferences must be an object");
    // Names are checked in a pass of their own, so an unknown name is reported before a bad value,
    // and the next loop can dereference field's result without a null test.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!field(it.key())) throw ValueError("Unknown interface preference");

    // Members taken from the earlier preferences are not checked again; a null or non-object one
    // counts as empty.
    Json result = previous && previous->is_object() ? *previous : Json::object();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const PreferenceField& entry = *field(it.key());
        const bool allowed = std::any_of(entry.allowed.begin(), entry.allowed.end(),
                                         [&](const Json& value) { return json_equal(value, it.value()); });
        if (!allowed) throw ValueError("Invalid interface preference: " + it.key());
        set_member(result, it.key(), it.value());
    }
    return result;
}

}  // namespace corvane
