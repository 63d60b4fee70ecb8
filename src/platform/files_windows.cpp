/*
 * Gives files and folders on Windows the behaviour declared in the header, by way of Win32
 * handles. open_path opens a path, facts_of turns the handle into FileFacts, and read_now, which
 * ReadFile and the prefix readers share, avoids waiting on an empty pipe. Directory keeps a
 * heap-allocated Listing behind stream_, with the search handle, one entry fetched ahead and the
 * folder path used to reach entries by name. The last two functions write and check access lists
 * against the identifier from user_sid. Error codes must be fetched before further calls, which
 * may replace the thread's last error.
 */
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/win32.h"

namespace corvane::platform {

namespace {

using win32::last_error;
using win32::narrow;

// FILETIME counts 100 ns steps from 1601; the rest of the program counts
// nanoseconds from 1970.
constexpr std::int64_t EPOCH_DIFFERENCE = 116444736000000000LL;

// For example, 116444736000000010 lies 10 steps past the start of 1970 and gives 1000 ns.
std::int64_t nanoseconds(std::int64_t filetime) { return (filetime - EPOCH_DIFFERENCE) * 100; }
std::int64_t nanoseconds(const FILETIME& time) {
    return nanoseconds(static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                 time.dwLowDateTime));
}

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Every open shares reading, writing and deletion, so nothing here stands in
// the way of the programs that own the files; directories open too (backup
// semantics), so that their facts can be read like a file's.
HANDLE open_path(const std::wstring& path, DWORD access, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// Owns a handle for one scope, so that early returns close it; copying is off because two owners
// would close it twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Win32 calls report failure as INVALID_HANDLE_VALUE (CreateFileW does) or as null, so both
    // count as no handle.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::optional<FileFacts> facts_of(HANDLE handle, std::error_code& error) {
    FileFacts facts;
    const DWORD type = GetFileType(handle);
    // Returns before the file query, so id, size and times stay 0 for a pipe.
    if (type == FILE_TYPE_PIPE) {
        facts.kind = FileKind::fifo;
        error.clear();
        return facts;
    }
    if (type != FILE_TYPE_DISK) {
        facts.kind = FileKind::other;  // a console or a device such as NUL
        error.clear();
        return facts;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        error = last_error();
        return std::nullopt;
    }
    // Tested before the directory attribute, since a link to a folder carries both.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        facts.kind = FileKind::other;  // only reached when the link itself was opened
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        facts.kind = FileKind::directory;
    } else {
        facts.kind = FileKind::regular;
    }
    facts.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    facts.modified_ns = nanoseconds(info.ftLastWriteTime);
    // The change time (content or metadata) where the file system keeps one.
    FILE_BASIC_INFO basic{};
    // A failed query or a change time of 0 falls back to the last write time, so changed_ns is
    // filled either way.
    facts.changed_ns = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart != 0
                           ? nanoseconds(basic.ChangeTime.QuadPart)
                           : facts.modified_ns;
    error.clear();
    return facts;
}

// Reads what is there now: a pipe with nothing waiting gives nullopt rather
// than blocking, a pipe whose writers are gone reads as ended.
std::optional<std::size_t> read_now(HANDLE handle, char* into, std::size_t size, std::error_code& error) {
    error.clear();
    // The Win32 call takes a 32-bit count, so a larger request is cut to 1 GiB; callers must
    // accept a short read anyway.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    // Reading an empty pipe would block, so it is peeked at first. nullopt with error clear means
    // nothing yet, nullopt with error set means failure, and 0 means the end.
    if (GetFileType(handle) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED) return 0;
            error = win32::errno_code(code);
            return std::nullopt;
        }
        if (available == 0) return std::nullopt;
    }
    DWORD got = 0;
    // The leading :: picks the Win32 function; the plain name is this namespace's class.
    if (!::ReadFile(handle, into, chunk, &got, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
        error = win32::errno_code(code);
        return std::nullopt;
    }
    return got;
}

// Content is cleared only once the file is open, so a failed open leaves it as it was. The buffer
// is sized to the limit up front and cut back to what arrived.
std::error_code read_prefix_of(const std::wstring& path, std::size_t limit, std::string& content) {
    const Handle file(open_path(path, GENERIC_READ, 0));
    if (!file.valid()) return last_error();
    content.clear();
    content.resize(limit);
    std::size_t filled = 0;
    std::error_code error;
    while (filled < limit) {
        const auto n = read_now(file.get(), content.data() + filled, limit - filled, error);
        // An empty pipe ends the loop with no error, so the prefix holds what was there at that
        // moment.
        if (!n || *n == 0) break;
        filled += *n;
    }
    content.resize(filled);
    return error;
}

std::wstring below(const std::wstring& folder, const std::string& relative) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path += win32::widen(relative);
}

// The current user's security identifier, from the process token.
std::vector<unsigned char> user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // This first call is meant to fail: without a buffer it only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::vector<unsigned char> sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID found = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        // The identifier lies inside buffer, which ends with this function, so its bytes are
        // copied out. An empty result means it could not be determined.
        sid.assign(static_cast<unsigned char*>(found), static_cast<unsigned char*>(found) + GetLengthSid(found));
    }
    CloseHandle(token);
    return sid;
}

}  // namespace

std::optional<FileFacts> file_facts(const std::filesystem::path& path, std::error_code& error) {
    const Handle file(open_path(path.native(), FILE_READ_ATTRIBUTES, 0));
    if (!file.valid()) {
        error = last_error();
        return std::nullopt;
    }
    return facts_of(file.get(), error);
}

ReadFile::ReadFile(const std::filesystem::path& path) {
    const HANDLE file = open_path(path.native(), GENERIC_READ, 0);
    if (file == INVALID_HANDLE_VALUE) throw std::system_error(last_error());
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

ReadFile::~ReadFile() { CloseHandle(handle_of(handle_)); }

FileFacts ReadFile::facts() const {
    std::error_code error;
    const auto facts = facts_of(handle_of(handle_), error);
    if (!facts) throw std::system_error(error);
    return *facts;
}

std::optional<std::size_t> ReadFile::read_some(char* into, std::size_t size) {
    std::error_code error;
    const auto n = read_now(handle_of(handle_), into, size, error);
    if (error) throw std::system_error(error);
    return n;
}

bool ReadFile::wait_readable(std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) return false;
    const HANDLE handle = handle_of(handle_);
    if (GetFileType(handle) != FILE_TYPE_PIPE) return true;  // files and devices answer at once
    // Anonymous pipes cannot be waited on; they are looked at in short steps.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        DWORD available = 0;
        // A failed peek counts as readable, so that the next read_some reports the end or the
        // error.
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // The pause doubles from 1 ms up to 50: if sleeps are exact, 1, 2, 4, 8, 16 and 32 ms use
        // 63 of a 100 ms timeout, and the next is cut from 50 to the 37 left before a last look.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

namespace {

struct Listing {
    std::wstring folder;
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false;  // `data` holds an entry not yet handed out
};

}  // namespace

Directory::Directory(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw std::system_error(last_error());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) throw std::system_error(ENOTDIR, std::generic_category());
    // The unique_ptr frees the listing if the search cannot start and the constructor throws,
    // since the destructor does not run then.
    auto listing = std::make_unique<Listing>();
    listing->folder = path.native();
    const std::wstring pattern = below(listing->folder, "*");
    listing->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &listing->data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing->find == INVALID_HANDLE_VALUE) {
        // A folder without a single entry, such as an empty drive root, gives
        // ERROR_FILE_NOT_FOUND; find stays invalid and next() returns nullopt at once.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) throw std::system_error(last_error());
    } else {
        // The search delivers its first entry together with the handle, so next() must hand that
        // out before fetching another.
        listing->pending = true;
    }
    stream_ = listing.release();
}

Directory::~Directory() {
    auto* listing = static_cast<Listing*>(stream_);
    if (listing->find != INVALID_HANDLE_VALUE) FindClose(listing->find);
    delete listing;
}

std::optional<Directory::Entry> Directory::next() {
    auto* listing = static_cast<Listing*>(stream_);
    for (;;) {
        if (!listing->pending) {
            if (listing->find == INVALID_HANDLE_VALUE) return std::nullopt;
            if (!FindNextFileW(listing->find, &listing->data)) {
                // Read before FindClose can replace it. Resetting find keeps the destructor from
                // closing it again and makes later calls return nullopt.
                const DWORD code = GetLastError();
                FindClose(listing->find);
                listing->find = INVALID_HANDLE_VALUE;
                if (code == ERROR_NO_MORE_FILES) return std::nullopt;
                throw std::system_error(win32::errno_code(code));
            }
        }
        listing->pending = false;
        const std::wstring_view name(listing->data.cFileName);
        if (name == L"." || name == L"..") continue;
        Entry entry{narrow(name), FileKind::regular};
        const DWORD attributes = listing->data.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entry.kind = FileKind::other;
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            entry.kind = FileKind::directory;
        }
        return entry;
    }
}

std::optional<FileFacts> Directory::entry_facts(const std::string& name, std::error_code& error) const {
    const auto* listing = static_cast<const Listing*>(stream_);
    // The reparse flag opens a link itself rather than its target, and facts_of then reports it as
    // other.
    const Handle file(open_path(below(listing->folder, name), FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.valid()) {
        error = last_error();
        return std::nullopt;
    }
    return facts_of(file.get(), error);
}

std::error_code Directory::read_prefix(const std::string& relative, std::size_t limit, std::string& content) const {
    return read_prefix_of(below(static_cast<const Listing*>(stream_)->folder, relative), limit, content);
}

std::error_code read_prefix(const std::filesystem::path& path, std::size_t limit, std::string& content) {
    return read_prefix_of(path.native(), limit, content);
}

// The folder gets a protected access list with one entry: full access for
// the current user, inherited by everything created inside. Nothing comes
// from the parent's list, so the folder is as closed as 0700 is elsewhere.
bool create_private_directory(const std::filesystem::path& path) {
    auto fail = [&](std::error_code error) -> bool {
        throw std::filesystem::filesystem_error("cannot create directory", path, error);
    };
    std::vector<unsigned char> sid = user_sid();
    if (sid.empty()) fail(last_error());
    // ACCESS_ALLOWED_ACE already includes the first 4 bytes of the identifier, so the sum is 4
    // more than needed: a 28-byte identifier gives 8 + 12 + 28 = 48.
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + static_cast<DWORD>(sid.size());
    std::vector<unsigned char> acl_buffer(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_buffer.data());
    SECURITY_DESCRIPTOR descriptor{};
    // The chain stops at the first failure, so last_error still belongs to it. SE_DACL_PROTECTED
    // is what keeps the parent's entries out.
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                               sid.data()) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
        !SetSecurityDescriptorOwner(&descriptor, sid.data(), FALSE))
        fail(last_error());
    // The descriptor holds pointers to sid and acl_buffer, so both must live until
    // CreateDirectoryW returns. Passing it at creation leaves no moment with a wider list.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes)) return true;
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) fail(win32::errno_code(code));
    const DWORD existing = GetFileAttributesW(path.c_str());
    if (existing == INVALID_FILE_ATTRIBUTES || !(existing & FILE_ATTRIBUTE_DIRECTORY))
        fail(std::make_error_code(std::errc::not_a_directory));
    return false;
}

// Only the access list's allowing entries count: each must name the current
// user or the system's own account (which, like root elsewhere, is never
// kept out).
bool access_limited_to_owner(const std::filesystem::path& path) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::vector<unsigned char> sid = user_sid();
    unsigned char system_sid[SECURITY_MAX_SID_SIZE];
    DWORD system_size = sizeof system_sid;
    // A null list means access for everyone and gives false, unlike an empty list, which lets
    // nobody in and leaves limited true.
    bool limited = acl != nullptr && !sid.empty() &&
                   CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size);
    for (DWORD i = 0; limited && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) {
            limited = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // denying never opens anything
        PSID who = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        // An entry that is neither denying nor of the plain allowing type gives false without a
        // look at its identifier.
        limited = header->AceType == ACCESS_ALLOWED_ACE_TYPE && (EqualSid(who, sid.data()) || EqualSid(who, system_sid));
    }
    // acl points into this block, so it is freed only after the loop.
    LocalFree(descriptor);
    return limited;
}

}  // namespace corvane::platform
