// Where the dashboard's page files are found at run time: the `web` folder
// beside the executable, else the installed data folder
// (<prefix>/share/corvane/web beside <prefix>/bin). Never the working directory.
#pragma once

#include <filesystem>

namespace corvane::platform {

// The page-file folder for an executable in `exe_dir`: `exe_dir`/web when it
// is a directory, else `exe_dir`/../share/corvane/web when that is one, else
// `exe_dir`/web (so every page answers "not found" rather than reading from an
// unexpected place).
std::filesystem::path web_dir_for(const std::filesystem::path& exe_dir);

// web_dir_for(executable_dir()).
std::filesystem::path default_web_dir();

}  // namespace corvane::platform
