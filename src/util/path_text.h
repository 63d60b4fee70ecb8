// Paths from and to the UTF-8 text the program works in. A path built from a
// plain std::string takes it in the system's narrow encoding, which on
// Windows is the ANSI code page, not UTF-8: every path that comes from the
// command line, the environment or a setting is built here instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// On Linux and macOS the bytes are kept as they are.
std::filesystem::path path_from_utf8(std::string_view text);

std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace corvane
