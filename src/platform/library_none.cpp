/*
 * Answers a request to open a library with nullptr and a message, so no SharedLibrary object is
 * created here.
 */
#include "platform/library.h"

namespace corvane::platform {

std::shared_ptr<SharedLibrary> SharedLibrary::open(const std::string& name, std::string* error) {
    if (error != nullptr) *error = name + ": this system cannot load libraries at run time";
    return nullptr;
}

SharedLibrary::~SharedLibrary() = default;

void* SharedLibrary::symbol(const char*) const noexcept { return nullptr; }

}  // namespace corvane::platform
