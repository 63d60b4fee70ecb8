// The configuration: one flat object of bounded settings for collection,
// capture sampling, retention, the findings rules and the readiness gauge.
// Owns the defaults and the validator; it never reads or writes storage.
#pragma once

#include <array>
#include <string_view>

#include "util/json.h"

namespace corvane {

// Whose rules decide whether a capture directory is an absolute path.
enum class PathRules { posix, windows };

// The rules of the system this build runs on.
PathRules native_path_rules() noexcept;

// DEFAULTS: every configuration key with its default, in the order of every
// validated configuration; the three readiness keys come from the readiness
// defaults. Built on first use and never changed.
const Json& default_config();

// Lays `previous` (taken without checks) over the defaults, then checks and
// applies the members of `values`: the readiness keys first, then the others
// in their own order. Returns a new complete configuration or throws
// ValueError with the message of the first failing member. Numbers are
// stored as given (60.0 stays a real). Changes neither argument.
Json validate_config(const Json& values, const Json* previous = nullptr, PathRules rules = native_path_rules());

// Whether `path` is an acceptable capture directory under `rules`: not empty,
// at most 1024 characters, no NUL, and absolute or beginning with "~/".
bool is_capture_directory(std::string_view path, PathRules rules);

}  // namespace corvane
