// Wakers, stop signals and the socket waits built on them.
#include "platform/waker.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/signals.h"
#include "platform/sockets.h"

namespace corvane::platform {
namespace {

using std::chrono::milliseconds;

TEST(WakerTest, StaysSetUntilDrained) {
    Waker waker;
    EXPECT_FALSE(waker.wait(milliseconds(0)));
    EXPECT_FALSE(waker.wait(milliseconds(20)));
    waker.signal();
    // The second signal adds nothing that has to be drained separately: one drain() below clears
    // both.
    waker.signal();
    EXPECT_TRUE(waker.wait(milliseconds(0)));
    EXPECT_TRUE(waker.wait(milliseconds(-1)));  // set: even an unlimited wait returns
    waker.drain();
    EXPECT_FALSE(waker.wait(milliseconds(0)));

    // Here the signal comes while the wait is most likely blocking already. With no time limit on
    // that wait, a lost signal shows as a hanging test and not as a failed check.
    std::thread later([&] {
        std::this_thread::sleep_for(milliseconds(20));
        waker.signal();
    });
    EXPECT_TRUE(waker.wait(milliseconds(-1)));
    later.join();
}

TEST(StopSignalsTest, CtrlCAndTerminateSetTheStopAndThePreviousHandlerReturns) {
    for (const int sig : {SIGINT, SIGTERM}) {
        {
            // The inner scope ends the watch before the signal's disposition is read below.
            StopSignals signals;
            EXPECT_FALSE(signals.stopped());
            EXPECT_FALSE(signals.waker().wait(milliseconds(0)));
            // raise() returns after the handler has run, so the state can be checked at once
            // without waiting.
            ASSERT_EQ(::raise(sig), 0);  // handled: the process lives on
            EXPECT_TRUE(signals.stopped());
            EXPECT_TRUE(signals.waker().wait(milliseconds(0)));
            signals.wait();  // returns at once
        }
        struct sigaction now {};
        // A null new action makes sigaction report the current disposition without changing it.
        ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
        StopSignals again;
        EXPECT_FALSE(again.stopped()) << "a new watch starts unstopped";
    }
}

TEST(StopSignalsTest, WaitBlocksUntilASignalArrives) {
    StopSignals signals;
    // kill() addresses the whole process, so the handler may run on either thread, unlike raise()
    // in the test above.
    std::thread sender([] {
        std::this_thread::sleep_for(milliseconds(30));
        ::kill(::getpid(), SIGTERM);
    });
    signals.wait();
    EXPECT_TRUE(signals.stopped());
    sender.join();
}

struct Pair {
    int a = -1;
    int b = -1;
    // socketpair fills both descriptors through &a, so a and b must stay neighbouring ints in this
    // order.
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, &a), 0); }
    ~Pair() {
        ::close(a);
        ::close(b);
    }
};

TEST(SocketWaitTest, ReadyWokenOrTimedOut) {
    Pair pair;
    Waker cancel;
    // The second argument picks the direction: false waits until the socket can be read, true
    // until it can be written.
    EXPECT_EQ(wait_socket(pair.a, false, cancel, milliseconds(20)), SocketWait::timed_out);
    EXPECT_EQ(wait_socket(pair.a, true, cancel, milliseconds(20)), SocketWait::ready);  // room to write
    EXPECT_EQ(wait_socket(pair.a, false, cancel, milliseconds(0)), SocketWait::timed_out);
    ASSERT_EQ(::write(pair.b, "x", 1), 1);
    EXPECT_EQ(wait_socket(pair.a, false, cancel, milliseconds(1000)), SocketWait::ready);
    cancel.signal();
    // The byte written above is still unread, so the socket is readable and the waker is set at
    // the same time. The waker wins.
    EXPECT_EQ(wait_socket(pair.a, false, cancel, milliseconds(1000)), SocketWait::woken);
}

TEST(SocketWaitTest, ListenerWaitsForAConnectionOrEitherWaker) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // bind was given port 0, so the system chose a free one. This reads it back into address,
    // which the client connects to below.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

    Waker first;
    Waker second;
    // wait_listener takes no time limit, so something must be set before it is called.
    second.signal();
    auto ready = wait_listener(listener, first, second);
    ASSERT_TRUE(ready.has_value());
    EXPECT_FALSE(ready->connection);
    EXPECT_FALSE(ready->first);
    EXPECT_TRUE(ready->second);
    // A waker stays set until drained, and would be reported again by the waits below.
    second.drain();

    std::error_code error;
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(accept_connection(listener, error), NO_SOCKET);  // none pending
    EXPECT_TRUE(error == std::errc::resource_unavailable_try_again || error == std::errc::operation_would_block);

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes the connection from the listen queue, so connect returns before
    // anything is accepted.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ready = wait_listener(listener, first, second);
    ASSERT_TRUE(ready.has_value());
    EXPECT_TRUE(ready->connection);
    const SocketHandle accepted = accept_connection(listener, error);
    ASSERT_NE(accepted, NO_SOCKET);
    // error still held the "would block" code from the earlier call, so success has to clear it.
    EXPECT_FALSE(error);
    EXPECT_NE(::fcntl(static_cast<int>(accepted), F_GETFD) & FD_CLOEXEC, 0);
    // On Linux an accepted socket does not inherit O_NONBLOCK from its listener, so
    // accept_connection has to see to the flag itself.
    EXPECT_NE(::fcntl(static_cast<int>(accepted), F_GETFL) & O_NONBLOCK, 0);

    // A shut-down connection wakes a reader on it.
    Waker never;
    shut_down(accepted);
    // After a shutdown a read reports end of file at once, which counts as readable.
    EXPECT_EQ(wait_socket(accepted, false, never, milliseconds(1000)), SocketWait::ready);

    // Without a listener only the wakers count.
    first.signal();
    ready = wait_listener(NO_SOCKET, first, second);
    ASSERT_TRUE(ready.has_value());
    EXPECT_TRUE(ready->first);
    EXPECT_FALSE(ready->connection);

    close_socket(accepted);
    ::close(client);
    ::close(listener);
}

}  // namespace
}  // namespace corvane::platform
