// The EDID corpus of real monitors that the report, corvane-edid and
// redaction tests walk: every NAME.hex file of test::edid_corpus_dir(), or of
// the folder CORVANE_EDID_CORPUS names, to run the same tests on a larger
// collection.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"

namespace corvane::test {

inline std::filesystem::path edid_report_corpus_dir() {
    if (const char* other = std::getenv("CORVANE_EDID_CORPUS"); other != nullptr && *other != '\0') return other;
    return edid_corpus_dir();
}

// The .hex files, sorted by name.
inline std::vector<std::filesystem::path> edid_corpus_files() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(edid_report_corpus_dir()))
        if (entry.path().extension() == ".hex") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string read_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace corvane::test
