/*
 * Gives tests their fixed folders, throwaway folders filled with small files, and environment
 * variables that are put back afterwards. The two classes do their work in the constructor and
 * undo it in the destructor, so a test that leaves early through an exception still cleans up.
 * Environment changes reach the whole process, not just the calling thread.
 */
#include "support/paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvane::test {

std::filesystem::path source_dir() { return CORVANE_SOURCE_DIR; }
std::filesystem::path binary_dir() { return CORVANE_BINARY_DIR; }
std::filesystem::path edid_corpus_dir() { return source_dir() / "tests" / "fixtures" / "edid-corpus"; }

// The temporary stream closes at the end of the statement, so the text is on file when this
// returns. Binary mode keeps "\n" as one byte on every platform.
void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The folder itself must exist already. create_directory makes one level only, so lang has to come
// before lang/capture.
void write_page_folder(const std::filesystem::path& web) {
    write_file(web / "index.html", "<!doctype html><title>t</title>");
    write_file(web / "app.js", "console.log(1);\n");
    write_file(web / "style.css", "body{}\n");
    write_file(web / "favicon.svg", "<svg/>");
    write_file(web / "notes.txt", "not a page file");
    std::filesystem::create_directory(web / "styles.css");
    std::filesystem::create_directory(web / "lang");
    write_file(web / "lang" / "ja.js", "window.ja = 1;\n");
    write_file(web / "lang" / "xx.js", "not a listed language");
    std::filesystem::create_directory(web / "lang" / "capture");
    write_file(web / "lang" / "capture" / "ja.js", "window.capture = 1;\n");
    write_file(web / "lang" / "capture" / "xx.js", "not a listed language");
}

TempDir::TempDir() {
    // A new name each try; create_directory fails on one that exists, so no
    // two objects (or processes) share a folder.
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The 13 character prefix, 8 hex digits and the ending null take 22 of the 32 bytes.
        std::snprintf(name, sizeof name, "corvane-test-%08x", static_cast<unsigned>(random()));
        // False means the folder was already there, which leads to another try; other failures,
        // such as a missing base folder, throw at once.
        if (std::filesystem::create_directory(base / name)) {
            path_ = base / name;
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all);  // as private as mkdtemp's
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away its own access to the folder; without the owner's rights back,
    // remove_all could not list or empty it. The error code overloads keep the destructor from
    // throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// setenv and unsetenv as each C library spells them; Windows' _putenv_s
// changes the process environment too, and an empty value removes the name.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

}  // namespace

ScopedVariable::ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    // Copied before the change, because setting the variable may invalidate the pointer from
    // getenv. An unset name leaves saved_ without a value, which the destructor turns into
    // removal.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    set_variable(name_, value);
}

ScopedVariable::~ScopedVariable() { set_variable(name_, saved_); }

}  // namespace corvane::test
