// Value text: how messages and evidence lines embed values (the forms of
// Python's str(): "60.0", "1e+16", "None", "True"), rounding to n decimal
// places on the exact binary value, and the general number format ("%g").
#pragma once

#include <string>
#include <string_view>

#include "util/json.h"

namespace corvane {

// Shortest round-trip text of a real, with at least one digit after the point
// and the exponent form from 1e16 up and below 1e-4.
std::string real_text(double value);
void append_real_text(std::string& out, double value);

// Text as it is, numbers in decimal or real_text, null as "None", booleans as
// "True"/"False"; lists and objects in their Python-literal form.
std::string value_text(const Json& value);

// The Python-literal (repr) form: text quoted, everything else as value_text.
std::string repr_text(const Json& value);

// Nearest value with `places` decimal places, ties to even on the exact binary value.
double round_to(double value, int places);

// Six significant digits, plain between exponents -4 and 5, trailing zeros dropped.
std::string general_format(double value);

}  // namespace corvane
