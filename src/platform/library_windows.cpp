/*
 * Loads a DLL and ties its lifetime to a shared object: the destructor unloads it, so a pointer
 * obtained from symbol must not be used after the last reference is gone.
 */
#include <windows.h>

#include <string>

#include "platform/library.h"
#include "platform/win32.h"

namespace corvane::platform {

std::shared_ptr<SharedLibrary> SharedLibrary::open(const std::string& name, std::string* error) {
    // A bare name comes from System32 only, never from the working folder.
    const bool bare = name.find_first_of("\\/") == std::string::npos;
    // "iphlpapi.dll" has no separator and gets the System32 flag; a name with a slash gets 0, the
    // default search.
    HMODULE module = LoadLibraryExW(win32::widen(name).c_str(), nullptr, bare ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0);
    if (module == nullptr) {
        if (error != nullptr) *error = name + ": cannot be loaded (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::shared_ptr<SharedLibrary>(new SharedLibrary(module));
}

SharedLibrary::~SharedLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* SharedLibrary::symbol(const char* name) const noexcept {
    // An export the DLL lacks gives null, so test the result before calling it.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace corvane::platform
