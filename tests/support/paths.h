// Paths the tests need: the source tree, the build tree and the committed
// test data under tests/fixtures.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::test {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();
// The real-monitor EDID corpus (tests/fixtures/edid-corpus, see its README).
std::filesystem::path edid_corpus_dir();

void write_file(const std::filesystem::path& path, std::string_view text);

// A stand-in for the page folder: four small page files and one language
// file, a file that is no page file in each folder, and a folder named like a
// page file.
void write_page_folder(const std::filesystem::path& web);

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

// Sets an environment variable of this process while the object lives, then
// puts back what was there before (or its absence).
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace corvane::test
