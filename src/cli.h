// The command line: option table, parsing with the conventions of a long-option
// parser, the checks after parsing, the usage-error channel and the default
// data directory. What each run does lives in lifecycle.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

inline constexpr const char* VERSION = "0.1.0b3";

int run_plain_entry(int argc, char** argv);
int run_executable_entry(int argc, char** argv);

}  // namespace corvane
