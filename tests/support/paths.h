// Paths the tests need: the source tree, the build tree and the committed
// test data under tests/fixtures.
#pragma once

#include <filesystem>

namespace corvane::test {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();
// The real-monitor EDID corpus (tests/fixtures/edid-corpus, see its README).
std::filesystem::path edid_corpus_dir();

// A fresh empty directory under the system temporary folder, removed when the
// object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace corvane::test
