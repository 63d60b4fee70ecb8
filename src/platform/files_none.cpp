/*
 * Stands in for file access on a system that has no implementation of it: requests are refused
 * with function_not_supported, as an error code or an exception, or with an empty or false result.
 * Both class constructors throw, so no ReadFile or Directory object comes to exist, and their
 * other members serve only to complete the classes.
 */
#include "platform/files.h"

namespace corvane::platform {

namespace {

std::error_code unsupported() { return std::make_error_code(std::errc::function_not_supported); }

}  // namespace

std::optional<FileFacts> file_facts(const std::filesystem::path&, std::error_code& error) {
    error = unsupported();
    return std::nullopt;
}

ReadFile::ReadFile(const std::filesystem::path&) { throw std::system_error(unsupported()); }
ReadFile::~ReadFile() = default;
FileFacts ReadFile::facts() const { throw std::system_error(unsupported()); }
std::optional<std::size_t> ReadFile::read_some(char*, std::size_t) { throw std::system_error(unsupported()); }
bool ReadFile::wait_readable(std::chrono::milliseconds) { return false; }

Directory::Directory(const std::filesystem::path&) { throw std::system_error(unsupported()); }
Directory::~Directory() = default;
std::optional<Directory::Entry> Directory::next() { return std::nullopt; }
std::optional<FileFacts> Directory::entry_facts(const std::string&, std::error_code& error) const {
    error = unsupported();
    return std::nullopt;
}
std::error_code Directory::read_prefix(const std::string&, std::size_t, std::string&) const { return unsupported(); }

std::error_code read_prefix(const std::filesystem::path&, std::size_t, std::string&) { return unsupported(); }

bool create_private_directory(const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error("cannot create directory", path, unsupported());
}

// False also covers access that cannot be told, so nothing here is reported as private.
bool access_limited_to_owner(const std::filesystem::path&) { return false; }

}  // namespace corvane::platform
