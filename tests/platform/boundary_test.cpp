// Only src/platform (and a collector's own per-system files) may know which
// operating system it runs on: everything else must build for any of them.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Files named X_<case>.cpp are chosen per system by the build.
bool system_specific(const fs::path& relative) {
    // Compiled once, since this runs for each source file. The underscore must come right before
    // the system's name and the name right before the final .cpp, so a header does not match this
    // pattern.
    static const std::regex SUFFIX(R"(_(linux|macos|windows|posix|none)\.cpp$)");
    // generic_string uses forward slashes on every system, so the "platform/" test also holds on
    // Windows.
    const std::string text = relative.generic_string();
    return text.starts_with("platform/") || std::regex_search(text, SUFFIX);
}

std::vector<std::string> offending_lines(const std::regex& pattern) {
    std::vector<std::string> found;
    const fs::path src = test::source_dir() / "src";
    // The iterator throws if src does not exist, so a wrong source folder fails the test instead
    // of passing with nothing scanned.
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), src);
        const std::string extension = relative.extension().string();
        if ((extension != ".cpp" && extension != ".h") || system_specific(relative)) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, pattern))
                found.push_back(relative.generic_string() + ":" + std::to_string(number) + ": " + line);
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& line : lines) out << line << '\n';
    return out.str();
}

TEST(PlatformBoundaryTest, NoSystemConditionalsOutsideThePlatformLayer) {
    // The macro may stand anywhere after the directive, so "# if defined(X) && defined(_WIN32)" is
    // found too. __MINGW is a bare prefix that covers __MINGW32__ and __MINGW64__.
    const std::regex conditional(
        R"(^\s*#\s*(if|ifdef|ifndef|elif)\b.*(_WIN32|__APPLE__|__linux__|__MACH__|_MSC_VER|__MINGW|__GLIBC__))");
    const auto lines = offending_lines(conditional);
    EXPECT_TRUE(lines.empty()) << joined(lines);
}

TEST(PlatformBoundaryTest, NoSystemHeadersOutsideThePlatformLayer) {
    // The name must be followed directly by .h>, so <signal.h> is reported while the standard
    // <csignal> is not.
    const std::regex header(
        R"(#\s*include\s*<(unistd|poll|spawn|signal|dlfcn|pthread|windows|fcntl|dirent|pwd|malloc|netinet/[a-z_]+|arpa/[a-z_]+|sys/[a-z_]+)\.h>)");
    const auto lines = offending_lines(header);
    EXPECT_TRUE(lines.empty()) << joined(lines);
}

TEST(PlatformBoundaryTest, TheRuleRecognisesWhatItMustSkip) {
    // The exemptions themselves, so a change to them cannot quietly widen.
    EXPECT_TRUE(system_specific("platform/files_posix.cpp"));
    // Exempt through its ending alone; the "windows_" at the start of the name counts for nothing.
    EXPECT_TRUE(system_specific("collectors/windows_records_windows.cpp"));
    // A slash, not an underscore, comes before "windows" here, so the file stays under the rule.
    EXPECT_FALSE(system_specific("collectors/windows.cpp"));
    EXPECT_FALSE(system_specific("collectors/linux.cpp"));
    EXPECT_FALSE(system_specific("server_http.cpp"));
}

}  // namespace
}  // namespace corvane
