/*
 * Checks which web folder is chosen for an executable's directory, by creating the candidate
 * folders one after another in a temporary tree.
 */
#include "platform/web_files.h"

#include <gtest/gtest.h>

#include "platform/system.h"
#include "support/paths.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(WebFilesTest, BesideTheExecutableThenTheInstalledDataFolder) {
    test::TempDir root;
    const fs::path bin = root.path() / "bin";
    fs::create_directories(bin);
    // Neither exists: the folder beside the executable, never the working directory.
    EXPECT_EQ(web_dir_for(bin), bin / "web");
    fs::create_directories(root.path() / "share" / "corvane" / "web");
    EXPECT_EQ(web_dir_for(bin), root.path() / "share" / "corvane" / "web");
    // Both folders exist from here on, and the one beside the executable takes precedence over the
    // installed one.
    fs::create_directories(bin / "web");
    EXPECT_EQ(web_dir_for(bin), bin / "web");
}

TEST(WebFilesTest, DefaultIsTheFolderForThisExecutable) {
    EXPECT_EQ(default_web_dir(), web_dir_for(executable_dir()));
}

}  // namespace
}  // namespace corvane::platform
