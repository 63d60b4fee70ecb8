// Files and folders, where the standard library says too little: what a
// path is (with times to the nanosecond and an identity), reading without
// blocking on a FIFO or taking a terminal, listing a folder entry by entry,
// and creating a folder only its owner can enter.
//
// Failures carry the system's error number in std::generic_category(), so
// messages can name it the way the system does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace corvane::platform {

enum class FileKind { regular, directory, fifo, other };

struct FileFacts {
    FileKind kind = FileKind::other;
    std::uint64_t id = 0;          // the file's identity within its file system
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;  // content last changed
    std::int64_t changed_ns = 0;   // content or metadata last changed
};

// Follows symbolic links. nullopt, with `error` set, when it fails.
std::optional<FileFacts> file_facts(const std::filesystem::path& path, std::error_code& error);

// A file open for reading. Opening never waits for a FIFO's writer (such a
// FIFO reads as ended) and never makes a terminal this process's own.
class ReadFile {
public:
    // Throws std::system_error when the file cannot be opened.
    explicit ReadFile(const std::filesystem::path& path);
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // Throws std::system_error.
    FileFacts facts() const;
    // Reads up to `size` bytes: how many, 0 at the end, nullopt when a FIFO
    // or device has nothing yet. Throws std::system_error.
    std::optional<std::size_t> read_some(char* into, std::size_t size);
    // Waits until something (or the end) can be read; false when `timeout`
    // passed first.
    bool wait_readable(std::chrono::milliseconds timeout);

private:
    std::intptr_t handle_ = -1;
};

// Reads a whole file of at most `limit` bytes. nullopt when it holds more;
// std::system_error when it cannot be read.
std::optional<std::string> read_whole(const std::filesystem::path& path, std::size_t limit);

// Reads at most `limit` bytes of a file, without blocking on a FIFO. The
// system's error, or none.
std::error_code read_prefix(const std::filesystem::path& path, std::size_t limit, std::string& content);

// A folder's entries, one at a time, in the order the system gives them.
class Directory {
public:
    // Throws std::system_error when the folder cannot be opened.
    explicit Directory(const std::filesystem::path& path);
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    struct Entry {
        std::string name;
        // What the listing itself says the entry is (a symbolic link is
        // `other`); nullopt when it does not say.
        std::optional<FileKind> kind;
    };
    // The next entry other than "." and ".."; nullopt after the last.
    // Throws std::system_error.
    std::optional<Entry> next();

    // Facts of an entry without following a symbolic link (a link is
    // `other`). nullopt, with `error` set, when it fails.
    std::optional<FileFacts> entry_facts(const std::string& name, std::error_code& error) const;

    // Reads at most `limit` bytes of the file at `relative` (a path below
    // this folder), without blocking on a FIFO. The system's error, or none.
    std::error_code read_prefix(const std::string& relative, std::size_t limit, std::string& content) const;

private:
    void* stream_ = nullptr;
};

// Creates the folder `path` (its parent must exist) with access for its owner
// only, from the first moment. Returns false when a folder is there already
// (left as it is); throws std::filesystem::filesystem_error otherwise.
bool create_private_directory(const std::filesystem::path& path);

// Whether only the current user may enter the folder or file at `path`:
// owned by this user with no access for group or others (POSIX), or an
// access list that allows no one else but the system's own account
// (Windows). False when it cannot be told.
bool access_limited_to_owner(const std::filesystem::path& path);

}  // namespace corvane::platform
