/*
 * Checks which folder the web files are taken from, first with a temporary folder tree and then
 * for the running test program.
 */
#include "util/web_files.h"

#include <gtest/gtest.h>

#include "support/paths.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(WebFilesTest, BesideTheExecutableThenTheInstalledDataFolder) {
    test::TempDir root;
    const fs::path bin = root.path() / "bin";
    fs::create_directories(bin);
    // Neither exists: the folder beside the executable, never the working directory.
    EXPECT_EQ(web_dir_for(bin), bin / "web");
    // The installed folder is found relative to the parent of bin, and only while bin/web does not
    // exist.
    fs::create_directories(root.path() / "share" / "corvane" / "web");
    EXPECT_EQ(web_dir_for(bin), root.path() / "share" / "corvane" / "web");
    // With both folders present, the one beside the executable wins.
    fs::create_directories(bin / "web");
    EXPECT_EQ(web_dir_for(bin), bin / "web");
}

TEST(WebFilesTest, FindsTheRunningExecutable) {
    const fs::path dir = executable_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.is_absolute());
    // Depends on the name this test program is built under; renaming it breaks this check.
    EXPECT_TRUE(fs::exists(dir / "util_web_files_test"));
    EXPECT_EQ(default_web_dir(), web_dir_for(dir));
}

}  // namespace
}  // namespace corvane
