// A quicker path to read_json for the plain JSON text this program writes
// itself (ASCII, as the writer escapes everything else): same tree, same
// number kinds. Any text outside that fast path goes to read_json, so
// results and error messages are always read_json's.
#pragma once

#include <string_view>

#include "util/json.h"

namespace corvane {

// Equivalent to read_json(text); throws the same ValueError for bad input.
Json read_json_fast(std::string_view text);

}  // namespace corvane
