// Files and folders through the system layer: what a path is, reads that
// never block on a FIFO, folder listings, and owner-only folders.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <thread>

#include "support/paths.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// One error_code serves the whole test, and it is read only after a call that came back empty. The
// two empty answers differ in their reason: a missing name, or a path that goes on below a regular
// file.
TEST(FilesTest, FactsOfFilesFoldersAndMissingPaths) {
    test::TempDir dir;
    test::write_file(dir.path() / "a.txt", "hello");
    std::error_code error;
    const auto file = file_facts(dir.path() / "a.txt", error);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->kind, FileKind::regular);
    EXPECT_EQ(file->size, 5);
    // The product is 10^18 nanoseconds, or 10^9 seconds after the epoch. A present-day time given
    // in seconds, milliseconds or microseconds stays far below it, so a wrong unit fails here.
    EXPECT_GT(file->modified_ns, 1'000'000'000LL * 1'000'000'000LL);  // after 2001, in nanoseconds
    EXPECT_NE(file->id, 0u);
    EXPECT_EQ(file_facts(dir.path(), error)->kind, FileKind::directory);
    EXPECT_FALSE(file_facts(dir.path() / "missing", error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(file_facts(dir.path() / "a.txt" / "below", error).has_value());
    EXPECT_EQ(error, std::errc::not_a_directory);
}

// The limit means different things to the two readers. For the ten-byte file, read_whole accepts a
// limit of 10 and answers nothing at 9 rather than cutting the content, while read_prefix cuts at
// 4. A missing file makes read_whole throw, but read_prefix returns the error.
TEST(FilesTest, ReadsAreBoundedAndNeverWaitForAFifo) {
    test::TempDir dir;
    test::write_file(dir.path() / "ten", "0123456789");
    EXPECT_EQ(read_whole(dir.path() / "ten", 10), std::optional<std::string>("0123456789"));
    EXPECT_EQ(read_whole(dir.path() / "ten", 9), std::nullopt);
    std::string prefix;
    // The result is an error code, so false means success.
    EXPECT_FALSE(read_prefix(dir.path() / "ten", 4, prefix));
    EXPECT_EQ(prefix, "0123");
    EXPECT_EQ(read_prefix(dir.path() / "missing", 4, prefix), std::errc::no_such_file_or_directory);
    EXPECT_THROW(read_whole(dir.path() / "missing", 10), std::system_error);

    // A FIFO without a writer opens at once and reads as ended.
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_whole(fifo, 10), std::optional<std::string>(""));
    ReadFile file(fifo);
    EXPECT_EQ(file.facts().kind, FileKind::fifo);
}

TEST(FilesTest, AFifoWithAWriterWaitsOnlyAsLongAsAsked) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to come first: opening a FIFO for writing blocks until someone has it open
    // for reading, and this single thread would then wait for itself.
    ReadFile reader(fifo);
    std::FILE* writer = std::fopen(fifo.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    char buffer[8];
    // read_some has three answers, all met in this test: empty while a writer is there but has
    // sent nothing, a byte count, and 0 once the last writer has closed.
    EXPECT_EQ(reader.read_some(buffer, sizeof buffer), std::nullopt);  // nothing yet
    EXPECT_FALSE(reader.wait_readable(std::chrono::milliseconds(50)));
    std::fputs("hi", writer);
    // Without the flush "hi" would stay in the stdio buffer and the wait below would run out.
    std::fflush(writer);
    EXPECT_TRUE(reader.wait_readable(std::chrono::milliseconds(5000)));
    EXPECT_EQ(reader.read_some(buffer, sizeof buffer), std::optional<std::size_t>(2));
    std::fclose(writer);
    EXPECT_EQ(reader.read_some(buffer, sizeof buffer), std::optional<std::size_t>(0));
}

TEST(FilesTest, ListsAFolderWithoutFollowingLinks) {
    test::TempDir dir;
    test::write_file(dir.path() / "shot.png", "png");
    fs::create_directory(dir.path() / "sub");
    test::write_file(dir.path() / "sub" / "comm", "name\n");
    fs::create_symlink(dir.path() / "shot.png", dir.path() / "link.png");

    Directory listing(dir.path());
    // The kind is optional because a listing may not tell it; the checks below then fall back to
    // the expected value.
    std::map<std::string, std::optional<FileKind>> seen;
    while (auto entry = listing.next()) seen[entry->name] = entry->kind;
    // This must come before the lookups: seen[...] inserts an absent name with an empty kind,
    // which value_or would let pass.
    ASSERT_EQ(seen.size(), 3u);  // no "." or ".."
    // Where the listing tells kinds, a link is not taken for what it names.
    EXPECT_EQ(seen["sub"].value_or(FileKind::directory), FileKind::directory);
    EXPECT_EQ(seen["link.png"].value_or(FileKind::other), FileKind::other);
    EXPECT_EQ(seen["shot.png"].value_or(FileKind::regular), FileKind::regular);

    std::error_code error;
    EXPECT_EQ(listing.entry_facts("shot.png", error)->kind, FileKind::regular);
    EXPECT_EQ(listing.entry_facts("link.png", error)->kind, FileKind::other);
    EXPECT_FALSE(listing.entry_facts("gone.png", error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    std::string content;
    EXPECT_FALSE(listing.read_prefix("sub/comm", 3, content));
    EXPECT_EQ(content, "nam");

    EXPECT_THROW(Directory(dir.path() / "missing"), std::system_error);
    try {
        Directory(dir.path() / "shot.png");
        FAIL() << "a file listed as a folder";
    } catch (const std::system_error& failure) {
        // The code is compared as well, since the exception type alone would not tell this case
        // from the missing folder above.
        EXPECT_EQ(failure.code(), std::errc::not_a_directory);
    }
}

// The result tells whether the folder was made by this call: true the first time, false when it
// was already there.
TEST(FilesTest, PrivateFoldersAreOwnerOnlyAndExistingOnesAreLeftAlone) {
    test::TempDir dir;
    const fs::path made = dir.path() / "history";
    EXPECT_TRUE(create_private_directory(made));
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    // Mode 0750 differs from the 0700 a new folder gets, so a second call that reset the
    // permissions would be noticed.
    fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_FALSE(create_private_directory(made));
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    test::write_file(dir.path() / "file", "x");
    EXPECT_THROW(create_private_directory(dir.path() / "file"), fs::filesystem_error);
    // Only the last folder of a path is made, so a missing parent is an error.
    EXPECT_THROW(create_private_directory(dir.path() / "no" / "parent"), fs::filesystem_error);
}

}  // namespace
}  // namespace corvane::platform
