#include <windows.h>

#include <string>

#include "platform/library.h"

namespace corvane::platform {

namespace {

std::wstring widen(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

}  // namespace

std::shared_ptr<SharedLibrary> SharedLibrary::open(const std::string& name, std::string* error) {
    // A bare name comes from System32 only, never from the working folder.
    const bool bare = name.find_first_of("\\/") == std::string::npos;
    HMODULE module = LoadLibraryExW(widen(name).c_str(), nullptr, bare ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0);
    if (module == nullptr) {
        if (error != nullptr) *error = name + ": cannot be loaded (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::shared_ptr<SharedLibrary>(new SharedLibrary(module));
}

SharedLibrary::~SharedLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* SharedLibrary::symbol(const char* name) const noexcept {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace corvane::platform
