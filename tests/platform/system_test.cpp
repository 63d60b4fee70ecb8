// Facts about the running system and this process, checked against what
// Linux itself reports.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

// The kernel ends comm with a newline, which getline strips. A thread that has already ended has
// no such file, and the result is then an empty string.
std::string thread_name(long tid) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(SystemTest, NamesThisSystem) {
    EXPECT_EQ(running_os(), Os::linux);
    EXPECT_EQ(system_name(), "Linux");
    EXPECT_EQ(platform_name(), "linux");
    const auto users = process_users();
    ASSERT_TRUE(users.has_value());
    EXPECT_EQ(users->effective, ::geteuid());
    EXPECT_EQ(users->real, ::getuid());
}

TEST(SystemTest, AccountHomesComeFromTheAccountDatabase) {
    EXPECT_EQ(account_home("root"), std::optional<std::string>("/root"));
    EXPECT_EQ(account_home("corvane-no-such-user"), std::nullopt);
    const auto own = account_home();
    ASSERT_TRUE(own.has_value());
    EXPECT_FALSE(own->empty());
}

TEST(SystemTest, ResourceUsageGrowsWithWork) {
    const auto before = resource_usage();
    ASSERT_TRUE(before.has_value());
    // Burn CPU and touch 64 MiB, so both figures must move.
    std::vector<char> block(64u << 20);
    // One write for every 4096 bytes touches the whole block page by page, so it counts as
    // resident memory.
    for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<char>(i);
    // volatile keeps the compiler from dropping a loop whose result is not used.
    volatile double sink = 0;
    for (int i = 0; i < 20'000'000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
    const auto after = resource_usage();
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(after->own_cpu_seconds, before->own_cpu_seconds);
    EXPECT_GE(after->peak_resident_mb, 64.0);
    EXPECT_LT(after->peak_resident_mb, 64.0 * 1024);  // MiB, not KiB
}

TEST(SystemTest, ThreadNamesAreCutToTheSystemLimit) {
    std::string short_name;
    std::string long_name;
    // A thread of its own is renamed, so the test runner's thread keeps its name. The names are
    // read inside it because its /proc entry goes away when it ends.
    std::thread([&] {
        const long tid = ::syscall(SYS_gettid);
        name_this_thread("corvane-test");
        short_name = thread_name(tid);
        name_this_thread("corvane-a-name-longer-than-fifteen");
        long_name = thread_name(tid);
    }).join();
    EXPECT_EQ(short_name, "corvane-test");
    // Linux keeps 16 bytes for a thread name including the final null, which leaves the first 15
    // characters.
    EXPECT_EQ(long_name, "corvane-a-name-");
}

TEST(SystemTest, FindsTheRunningExecutable) {
    const std::filesystem::path dir = executable_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.is_absolute());
    // The file name has to match the name the test binary is built under.
    EXPECT_TRUE(std::filesystem::exists(dir / "platform_system_test"));
}

}  // namespace
}  // namespace corvane::platform
