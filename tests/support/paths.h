// Paths the tests need: the source tree, the build tree and the shared data
// beside the project (the EDID corpus).
#pragma once

#include <filesystem>

namespace corvane::test {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();
// ../shared beside the project checkout.
std::filesystem::path shared_dir();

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
