// The child-process runner: capture of both streams, statuses, time-outs that
// kill and reap, output limits, and no deadlock on full pipes.
#include "platform/child.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The script travels as one argument to sh -c, so its quotes, redirections and $$ are read by the
// shell and not by the runner.
ChildResult sh(const std::string& script, ChildOptions options = {}) {
    return run_child({"/bin/sh", "-c", script}, options);
}

// No child of this process is left unreaped.
bool no_children_left() {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while a child still runs and a pid for one that has ended but
    // was not reaped. Only -1 with ECHILD proves that there is none, so the check also relies on
    // the test process having no other children.
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(RunChild, CapturesBothStreamsAndTheStatus) {
    const ChildResult result = sh("printf out; printf err >&2; exit 7");
    EXPECT_EQ(result.output, "out");
    EXPECT_EQ(result.error, "err");
    EXPECT_EQ(result.status, 7);
    EXPECT_FALSE(result.output_overflow);
    EXPECT_TRUE(no_children_left());
}

TEST(RunChild, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    // A shell would expand $HOME and could match a b* against file names; both must come back as
    // written.
    const ChildResult result = run_child({"printf", "%s|%s", "$HOME", "a b*"}, {});
    EXPECT_EQ(result.output, "$HOME|a b*");
    EXPECT_EQ(result.status, 0);
}

TEST(RunChild, StandardInputIsEmpty) {
    const auto started = Clock::now();
    // cat ends only when its input does, so an inherited terminal or an open pipe would keep it
    // running past the bound below.
    const ChildResult result = run_child({"cat"}, {});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
}

TEST(RunChild, SignalDeathGivesTheNegativeSignalNumber) {
    // $$ is the shell's own process id, so the direct child dies by the signal. Exit statuses are
    // not negative, so -9 cannot be mistaken for one.
    EXPECT_EQ(sh("kill -KILL $$").status, -9);
    EXPECT_EQ(sh("kill -TERM $$").status, -15);
}

TEST(RunChild, BothPipesFullDoNotDeadlock) {
    // 1 MiB on each stream, error first: a runner that read standard output
    // to its end before standard error would stall here.
    ChildOptions options;
    // 4 << 20 is 4194304 bytes, above the 2 x 1048576 = 2097152 that the script writes to standard
    // error, so nothing is dropped and the exact size can be checked.
    options.error_limit = 4 << 20;
    const ChildResult result =
        sh("head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.size(), 1048576u);
    EXPECT_EQ(result.error.size(), 2097152u);
}

TEST(RunChild, StandardErrorBeyondItsLimitIsReadAndDropped) {
    ChildOptions options;
    options.error_limit = 1000;
    // 200000 bytes are more than a Linux pipe holds by default (65536). A runner that stopped
    // reading at the limit would leave head blocked, and "done" would never be printed.
    const ChildResult result = sh("head -c 200000 /dev/zero >&2; printf done", options);
    EXPECT_EQ(result.error.size(), 1000u);
    EXPECT_EQ(result.output, "done");
}

TEST(RunChild, DiscardedStandardError) {
    ChildOptions options;
    options.capture_error = false;
    const ChildResult result = sh("printf visible; printf hidden >&2", options);
    EXPECT_EQ(result.output, "visible");
    EXPECT_EQ(result.error, "");
}

TEST(RunChild, OutputOverflowEndsTheChildAtOnce) {
    ChildOptions options;
    options.output_limit = 1000;
    options.timeout_seconds = 30;
    const auto started = Clock::now();
    // yes writes without end, so only the output limit or the time-out can stop it. Returning
    // within 5 seconds, against a time-out of 30, shows that it was the limit.
    const ChildResult result = run_child({"yes"}, options);
    EXPECT_TRUE(result.output_overflow);
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(no_children_left());

    // Output that exactly fills the limit is no overflow: 5 bytes against a limit of 5.
    options.output_limit = 5;
    const ChildResult exact = run_child({"printf", "12345"}, options);
    EXPECT_FALSE(exact.output_overflow);
    EXPECT_EQ(exact.output, "12345");
}

TEST(RunChild, TimeOutKillsAndReaps) {
    ChildOptions options;
    options.timeout_seconds = 0.3;
    const auto started = Clock::now();
    EXPECT_THROW(run_child({"sleep", "30"}, options), ChildTimeout);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(no_children_left());
}

TEST(RunChild, TimeOutAlsoEndsHelpersThatHoldThePipes) {
    // The shell exits at once, but the helper it leaves behind keeps the
    // output pipe open; the time-out still holds and ends it.
    ChildOptions options;
    options.timeout_seconds = 0.5;
    const auto started = Clock::now();
    EXPECT_THROW(sh("sleep 30 & printf started", options), ChildTimeout);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    // The helper is the shell's child and not ours, so this check covers only the shell itself.
    EXPECT_TRUE(no_children_left());
}

TEST(RunChild, ProgramsThatCannotStartRaiseTheSystemError) {
    try {
        run_child({"corvane-no-such-program-here"}, {});
        FAIL() << "expected a system error";
    } catch (const std::system_error& error) {
        // Comparing with std::errc goes by the meaning of the error, so it does not depend on
        // which category the code was made with.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(std::string(error.what()), "corvane-no-such-program-here: No such file or directory");
    }
    try {
        // The file exists but has no execute bit, which is refused even to root, so the result
        // does not depend on who runs the tests.
        run_child({"/etc/passwd"}, {});  // not executable
        FAIL() << "expected a system error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::permission_denied);
    }
    EXPECT_THROW(run_child({}, {}), std::system_error);
    // A failed start must not leave a child process behind either, whichever of the three ways it
    // failed.
    EXPECT_TRUE(no_children_left());
}

}  // namespace
}  // namespace corvane::platform
