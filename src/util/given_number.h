// A number kept with the kind it was given in. Settings accept 60 and 60.0
// alike, read both as the same value, and write each back as it came.
#pragma once

#include <cstdint>

#include "util/json.h"

namespace corvane {

struct GivenNumber {
    double value = 0.0;
    bool real = false;  // given as a JSON real (60.0) rather than an integer (60)

    // A JSON number as it stands (the caller has checked that it is one).
    static GivenNumber of(const Json& number) noexcept { return {number_value(number), number.is_number_float()}; }

    Json json() const { return real ? Json(value) : Json(static_cast<std::int64_t>(value)); }

    // By value: 60 and 60.0 are the same setting.
    bool operator==(const GivenNumber& other) const noexcept { return value == other.value; }
};

}  // namespace corvane
