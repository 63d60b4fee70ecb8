// The dashboard's own display choices (theme, contrast, language, text
// scale, reduced motion, underlined links) and their validator. They have no
// defaults and are never read by collection or analysis.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace corvane {

// The page languages, in the order the page lists them.
inline constexpr std::array<std::string_view, 9> LANGUAGES = {"en", "fa", "es", "fr", "he", "zh-Hans", "ja", "de", "ar"};

// One preference and the values it may take; a value is allowed when it
// equals one of them by value (1.0 counts as 1, booleans never as numbers).
struct PreferenceField {
    std::string_view name;
    std::vector<Json> allowed;
};

// The six preferences, in this order: theme, contrast, language, textScale,
// reduceMotion, underlineLinks.
extern const std::array<PreferenceField, 6> FIELDS;

// Lays the members of `values` over a copy of `previous` (an empty object
// when absent) and returns it, or throws ValueError: "Interface preferences
// must be an object", "Unknown interface preference" or "Invalid interface
// preference: {key}". Changes neither argument.
Json validate_preferences(const Json& values, const Json* previous = nullptr);

}  // namespace corvane
