// Libraries opened at run time: found symbols work, missing ones are answers,
// not crashes.
#include "platform/library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvane::platform {
namespace {

TEST(SharedLibraryTest, OpensASystemLibraryAndCallsIntoIt) {
    std::string error;
    const auto library = SharedLibrary::open("libm.so.6", &error);
    ASSERT_NE(library, nullptr) << error;
    using Function = double (*)(double);
    void* address = library->symbol("sqrt");
    ASSERT_NE(address, nullptr);
    Function sqrt_function = nullptr;
    std::memcpy(&sqrt_function, &address, sizeof sqrt_function);
    EXPECT_EQ(sqrt_function(81.0), 9.0);
    EXPECT_EQ(library->symbol("corvane_no_such_symbol"), nullptr);
}

TEST(SharedLibraryTest, AMissingLibraryIsNullWithAReason) {
    std::string error;
    EXPECT_EQ(SharedLibrary::open("libcorvane-no-such-library.so", &error), nullptr);
    EXPECT_NE(error.find("libcorvane-no-such-library.so"), std::string::npos) << error;
    EXPECT_EQ(SharedLibrary::open("libcorvane-no-such-library.so"), nullptr);  // no error text asked for
}

}  // namespace
}  // namespace corvane::platform
