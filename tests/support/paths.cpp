#include "support/paths.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace corvane::test {

std::filesystem::path source_dir() { return CORVANE_SOURCE_DIR; }
std::filesystem::path binary_dir() { return CORVANE_BINARY_DIR; }
std::filesystem::path edid_corpus_dir() { return source_dir() / "tests" / "fixtures" / "edid-corpus"; }

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace corvane::test
