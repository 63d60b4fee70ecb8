// Shared libraries opened at run time (dlopen, LoadLibraryExW), so that a
// library a feature needs is looked for only when the feature is used, and
// its absence is that feature's failure rather than a start-up failure.
#pragma once

#include <memory>
#include <string>

namespace corvane::platform {

class SharedLibrary {
public:
    // Opens a library by file name ("libproc.dylib", "user32.dll") or path;
    // nullptr when it cannot be opened (then `error`, when given, says why).
    // On Windows a bare name is looked for only in the system folder.
    static std::shared_ptr<SharedLibrary> open(const std::string& name, std::string* error = nullptr);

    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // An exported symbol's address; nullptr when the library has none of
    // that name. Valid while this object lives.
    void* symbol(const char* name) const noexcept;

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace corvane::platform
