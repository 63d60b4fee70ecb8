/*
 * Opens shared libraries with dlopen and ties the handle to a SharedLibrary, whose destructor
 * closes it.
 */
#include <dlfcn.h>

#include "platform/library.h"

namespace corvane::platform {

std::shared_ptr<SharedLibrary> SharedLibrary::open(const std::string& name, std::string* error) {
    // RTLD_NOW resolves functions at once, so one that is missing fails here and not at its first
    // call.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* text = ::dlerror();
            *error = text != nullptr ? text : name + ": cannot be opened";
        }
        return nullptr;
    }
    return std::shared_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { ::dlclose(handle_); }

void* SharedLibrary::symbol(const char* name) const noexcept { return ::dlsym(handle_, name); }

}  // namespace corvane::platform
