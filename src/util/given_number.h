// A number kept with the kind it was given in. Settings accept 60 and 60.0
// alike, read both as the same value, and write each back as it came.
#pragma once

#include <cstdint>
#include <variant>

#include "util/json.h"

namespace corvane {

struct GivenNumber {
    double value = 0.0;
    bool real = false;  // given as a JSON real (60.0) rather than an integer (60)
    // An integer read from JSON, exactly as the library gave it (unsigned
    // when not negative). The double holds integers past 2^53 only
    // approximately and from 2^63 on beyond any signed 64-bit integer, so a
    // hand-edited stored 18446744073709551615 is written back from here,
    // digit for digit, rather than rounded or cast out of range.
    std::variant<std::monostate, std::int64_t, std::uint64_t> exact{};

    // A JSON number as it stands (the caller has checked that it is one).
    static GivenNumber of(const Json& number) noexcept {
        GivenNumber given{number_value(number), number.is_number_float()};
        if (number.is_number_unsigned()) {
            given.exact = number.get<std::uint64_t>();
        } else if (number.is_number_integer()) {
            given.exact = number.get<std::int64_t>();
        }
        return given;
    }

    Json json() const {
        if (real) return Json(value);
        if (const auto* given = std::get_if<std::uint64_t>(&exact)) return Json(*given);
        if (const auto* given = std::get_if<std::int64_t>(&exact)) return Json(*given);
        // Set in code: an integer as long as a signed 64-bit one holds it
        // (which a NaN never is), else the double itself.
        if (value >= -0x1p63 && value < 0x1p63) return Json(static_cast<std::int64_t>(value));
        return Json(value);
    }

    // By value: 60 and 60.0 are the same setting.
    bool operator==(const GivenNumber& other) const noexcept { return value == other.value; }
};

}  // namespace corvane
