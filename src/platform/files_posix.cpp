/*
 * Reads files, folders and their metadata through POSIX calls. file_facts, ReadFile::facts and
 * entry_facts each fill a stat record, which facts_of turns into FileFacts; both prefix readers
 * share read_prefix_at and differ only in the folder a relative path starts from. ReadFile keeps a
 * descriptor in handle_, and Directory a DIR stream in stream_, from constructor to destructor.
 * Failures come from errno through last_error, which has to run before another call can overwrite
 * the number.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace corvane::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Widening comes before the multiplication, so the product is 64-bit: 2 s and 5 ns give
// 2000000005.
std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// POSIX names the nanosecond times st_mtim and st_ctim; macOS calls them
// st_mtimespec and st_ctimespec.
template <class Stat>
std::int64_t modified_ns(const Stat& info) {
    // The test depends on the template parameter, so the branch naming a missing member is
    // discarded instead of failing to compile.
    if constexpr (requires { info.st_mtim; }) {
        return nanoseconds(info.st_mtim);
    } else {
        return nanoseconds(info.st_mtimespec);
    }
}

template <class Stat>
std::int64_t changed_ns(const Stat& info) {
    if constexpr (requires { info.st_ctim; }) {
        return nanoseconds(info.st_ctim);
    } else {
        return nanoseconds(info.st_ctimespec);
    }
}

FileFacts facts_of(const struct stat& info) {
    FileFacts facts;
    if (S_ISREG(info.st_mode)) {
        facts.kind = FileKind::regular;
    } else if (S_ISDIR(info.st_mode)) {
        facts.kind = FileKind::directory;
    } else if (S_ISFIFO(info.st_mode)) {
        facts.kind = FileKind::fifo;
    }
    facts.id = static_cast<std::uint64_t>(info.st_ino);
    facts.size = static_cast<std::int64_t>(info.st_size);
    facts.modified_ns = modified_ns(info);
    facts.changed_ns = changed_ns(info);
    return facts;
}

// O_NONBLOCK lets a FIFO open without a writer, O_NOCTTY leaves a terminal unclaimed, and
// O_CLOEXEC keeps the descriptor out of programs started by exec.
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::error_code read_prefix_at(int folder, const char* path, std::size_t limit, std::string& content) {
    const int fd = ::openat(folder, path, READ_FLAGS);
    if (fd < 0) return last_error();
    content.clear();
    content.resize(limit);
    std::size_t filled = 0;
    std::error_code error;
    // One read may give fewer bytes than asked for: with a limit of 10, reads of 4 and 6 fill it,
    // while 4 and then 0 end it at 4.
    while (filled < limit) {
        const ssize_t n = ::read(fd, content.data() + filled, limit - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = last_error();
            break;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Drops the unfilled tail; after a read error the bytes that did arrive remain in content.
    content.resize(filled);
    return error;
}


}  // namespace

std::optional<FileFacts> file_facts(const std::filesystem::path& path, std::error_code& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = last_error();
        return std::nullopt;
    }
    error.clear();
    return facts_of(info);
}

ReadFile::ReadFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), READ_FLAGS);
    if (fd < 0) throw std::system_error(last_error());
    handle_ = fd;
}

ReadFile::~ReadFile() { ::close(static_cast<int>(handle_)); }

FileFacts ReadFile::facts() const {
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0) throw std::system_error(last_error());
    return facts_of(info);
}

std::optional<std::size_t> ReadFile::read_some(char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), into, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        // A FIFO with a writer but no data gives EAGAIN; without a writer read returns 0, the end.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        throw std::system_error(last_error());
    }
}

bool ReadFile::wait_readable(std::chrono::milliseconds timeout) {
    // A negative timeout would make poll wait without limit, so it is turned away first.
    if (timeout.count() <= 0) return false;
    pollfd entry{static_cast<int>(handle_), POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(std::min<long long>(timeout.count(), INT_MAX))) != 0;
}

Directory::Directory(const std::filesystem::path& path) {
    DIR* stream = ::opendir(path.c_str());
    if (stream == nullptr) throw std::system_error(last_error());
    stream_ = stream;
}

Directory::~Directory() { ::closedir(static_cast<DIR*>(stream_)); }

std::optional<Directory::Entry> Directory::next() {
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end;
        // only a zero set beforehand tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(static_cast<DIR*>(stream_));
        if (entry == nullptr) {
            if (errno != 0) throw std::system_error(last_error());
            return std::nullopt;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        Entry result{std::string(name), std::nullopt};
        switch (entry->d_type) {
        case DT_UNKNOWN:
            break;
        case DT_REG:
            result.kind = FileKind::regular;
            break;
        case DT_DIR:
            result.kind = FileKind::directory;
            break;
        case DT_FIFO:
            result.kind = FileKind::fifo;
            break;
        // Symbolic links land here, along with sockets and devices.
        default:
            result.kind = FileKind::other;
        }
        return result;
    }
}

std::optional<FileFacts> Directory::entry_facts(const std::string& name, std::error_code& error) const {
    struct stat info {};
    if (::fstatat(::dirfd(static_cast<DIR*>(stream_)), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        error = last_error();
        return std::nullopt;
    }
    error.clear();
    return facts_of(info);
}

std::error_code Directory::read_prefix(const std::string& relative, std::size_t limit, std::string& content) const {
    return read_prefix_at(::dirfd(static_cast<DIR*>(stream_)), relative.c_str(), limit, content);
}

std::error_code read_prefix(const std::filesystem::path& path, std::size_t limit, std::string& content) {
    return read_prefix_at(AT_FDCWD, path.c_str(), limit, content);
}

bool create_private_directory(const std::filesystem::path& path) {
    // A umask can only take bits away, so the folder is not open to others at any moment. A umask
    // of 0277 would leave 0500, which the permissions call restores to 0700.
    if (::mkdir(path.c_str(), 0700) == 0) {
        std::error_code ignored;  // undo a stricter umask; best effort
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     ignored);
        return true;
    }
    if (errno != EEXIST) throw std::filesystem::filesystem_error("cannot create directory", path, last_error());
    // is_directory follows links, so a link to a folder counts as a folder already there.
    if (!std::filesystem::is_directory(path))
        throw std::filesystem::filesystem_error("cannot create directory", path,
                                                std::make_error_code(std::errc::not_a_directory));
    return false;
}

bool access_limited_to_owner(const std::filesystem::path& path) {
    struct stat info {};
    // Mode 0700 has none of the 077 bits; 0750 leaves 050 and gives false, as does a failed stat.
    return ::stat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace corvane::platform
