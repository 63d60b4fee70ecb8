// The platform layer's contracts through portable calls only, so the same
// program checks the Windows files under Wine and the POSIX files on Linux:
// file facts and bounded reads, folder listings, owner-only folders, UTF-8
// names end to end, child processes, wakers and socket waits, and the owner
// of a loopback connection's other end (with the system's table and SID
// formats read the same on every system).
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/child.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/peer_user.h"
#include "platform/sockets.h"
#include "platform/system.h"
#include "platform/waker.h"
#include "support/paths.h"
#include "util/path_text.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Non-ASCII in the folder and the file names, as a user's data folder may be.
const std::string FOLDER_NAME = "donn\xC3\xA9" "es \xE6\x97\xA5\xE6\x9C\xAC";
// The literal is split because a hex escape takes in every hex digit that follows: without the
// break, the b and e of "ber" would become part of \xBC.
const std::string FILE_NAME = "\xC3\xBC" "ber.txt";

TEST(PlatformContractTest, FilesWithNonAsciiNamesReadWithinTheirLimits) {
    test::TempDir dir;
    const fs::path folder = dir.path() / path_from_utf8(FOLDER_NAME);
    fs::create_directory(folder);
    const fs::path file = folder / path_from_utf8(FILE_NAME);
    test::write_file(file, "0123456789");

    std::error_code error;
    const auto facts = file_facts(file, error);
    ASSERT_TRUE(facts.has_value()) << error.message();
    EXPECT_EQ(facts->kind, FileKind::regular);
    EXPECT_EQ(facts->size, 10);
    // The product is 10^18, which still fits a signed 64-bit value. A present-day time in seconds,
    // milliseconds or microseconds would be far below it, so a wrong unit fails here.
    EXPECT_GT(facts->modified_ns, 1'000'000'000LL * 1'000'000'000LL);  // after 2001, in nanoseconds
    // One second of slack lets the change time lie slightly before the modification time.
    EXPECT_GE(facts->changed_ns, facts->modified_ns - 1'000'000'000LL);
    EXPECT_EQ(file_facts(folder, error)->kind, FileKind::directory);
    EXPECT_FALSE(file_facts(folder / "missing", error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);

    // The limit is inclusive: 10 bytes pass with a limit of 10. With 9 the whole read is refused,
    // and no shortened text is returned.
    EXPECT_EQ(read_whole(file, 10), std::optional<std::string>("0123456789"));
    EXPECT_EQ(read_whole(file, 9), std::nullopt);
    std::string prefix;
    // read_prefix returns an error code, so false means success; cutting the file at 4 bytes is
    // not an error.
    EXPECT_FALSE(read_prefix(file, 4, prefix));
    EXPECT_EQ(prefix, "0123");
    EXPECT_EQ(read_prefix(folder / "missing", 4, prefix), std::errc::no_such_file_or_directory);

    ReadFile reader(file);
    // The identity taken from the open file must equal the one found earlier through its path, so
    // the two can be compared to tell whether they are the same file.
    EXPECT_EQ(reader.facts().id, facts->id);
    char buffer[16];
    // The buffer is larger than the file, so the first read comes back short with 10 bytes. The
    // end of the file is then a present value of 0, which is different from nullopt.
    EXPECT_EQ(reader.read_some(buffer, sizeof buffer), std::optional<std::size_t>(10));
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(reader.read_some(buffer, sizeof buffer), std::optional<std::size_t>(0));
    EXPECT_TRUE(reader.wait_readable(milliseconds(10)));  // a file's end is there at once

    try {
        // Opening reports failure by throwing, unlike file_facts and read_prefix above, which hand
        // back an error code.
        ReadFile missing(folder / "missing");
        ADD_FAILURE() << "a missing file opened";
    } catch (const std::system_error& failure) {
        EXPECT_EQ(failure.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(PlatformContractTest, FolderListingsNameEntriesInUtf8WithTheirKinds) {
    test::TempDir dir;
    test::write_file(dir.path() / path_from_utf8(FILE_NAME), "abc");
    fs::create_directory(dir.path() / path_from_utf8(FOLDER_NAME));
    // This nested file must not turn up in the listing below, which covers one level only.
    test::write_file(dir.path() / path_from_utf8(FOLDER_NAME) / "inner.txt", "inside");

    Directory listing(dir.path());
    // Collected into a map because a folder's entries come in no fixed order. Comparing whole maps
    // also shows that "." and ".." are not listed.
    std::map<std::string, std::optional<FileKind>> seen;
    while (const auto entry = listing.next()) seen[entry->name] = entry->kind;
    const std::map<std::string, std::optional<FileKind>> expected{{FILE_NAME, FileKind::regular},
                                                                  {FOLDER_NAME, FileKind::directory}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(listing.next(), std::nullopt);  // stays ended

    std::error_code error;
    // Entries are looked up by their UTF-8 name within the listed folder, and this still works
    // after the listing has run to its end.
    const auto facts = listing.entry_facts(FILE_NAME, error);
    ASSERT_TRUE(facts.has_value()) << error.message();
    EXPECT_EQ(facts->size, 3);
    EXPECT_FALSE(listing.entry_facts("missing", error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    std::string content;
    // A name may lead into a subfolder, with a forward slash on every system.
    EXPECT_FALSE(listing.read_prefix(FOLDER_NAME + "/inner.txt", 100, content));
    EXPECT_EQ(content, "inside");

    // Both a missing folder and a plain file are refused when the listing is constructed, before
    // any call to next.
    EXPECT_THROW(Directory(dir.path() / "missing"), std::system_error);
    EXPECT_THROW(Directory(dir.path() / path_from_utf8(FILE_NAME)), std::system_error);
}

TEST(PlatformContractTest, PrivateFoldersAreForTheirOwnerOnly) {
    test::TempDir dir;
    const fs::path folder = dir.path() / path_from_utf8(FOLDER_NAME);
    EXPECT_FALSE(access_limited_to_owner(folder));  // not there yet
    // The result tells whether the folder was made by this call: true here, false for the repeated
    // call below, which is no error.
    EXPECT_TRUE(create_private_directory(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(access_limited_to_owner(folder));
    EXPECT_FALSE(create_private_directory(folder));  // there already: left as it is
    // What is made inside stays the owner's (inherited on Windows).
    test::write_file(folder / "inside.txt", "x");
    EXPECT_EQ(read_whole(folder / "inside.txt", 10), std::optional<std::string>("x"));

    // A folder made the ordinary way is open to others (mode 0777 here; on
    // Windows an access list that allows everyone to read).
    fs::create_directory(dir.path() / "open");
    // Set explicitly because the umask usually removes write access for others from a newly made
    // folder.
    fs::permissions(dir.path() / "open", fs::perms::all);
    EXPECT_FALSE(access_limited_to_owner(dir.path() / "open"));

    test::write_file(dir.path() / "plain", "x");
    // Something other than a folder in the way is an error, unlike an existing folder. The next
    // line shows that missing parents are not created.
    EXPECT_THROW(create_private_directory(dir.path() / "plain"), fs::filesystem_error);
    EXPECT_THROW(create_private_directory(dir.path() / "no" / "parent"), fs::filesystem_error);
}

// Commands that do the same on both kinds of system.
struct Commands {
    std::vector<std::string> print_hello;     // "hello" and a line break on standard output
    std::vector<std::string> exit_three;      // exit status 3
    std::vector<std::string> complain;        // "oops" on standard error
    std::vector<std::string> spin;            // runs until killed
    std::string line_break;
};

Commands commands() {
    // Chosen while running, not by the preprocessor. The cmd loop counts from 0 to 1 in steps of
    // 0, so it never reaches its end.
    if (running_os() == Os::windows)
        return {{"cmd.exe", "/c", "echo hello"},
                {"cmd.exe", "/c", "exit 3"},
                {"cmd.exe", "/c", "echo oops 1>&2"},
                {"cmd.exe", "/c", "for /l %i in (0,0,1) do @rem"},
                "\r\n"};
    // The endless loop uses only the shell's built-in ":", so it starts no helper processes that
    // would have to be ended as well.
    return {{"/bin/sh", "-c", "echo hello"},
            {"/bin/sh", "-c", "exit 3"},
            {"/bin/sh", "-c", "echo oops >&2"},
            {"/bin/sh", "-c", "while :; do :; done"},
            "\n"};
}

TEST(PlatformContractTest, ChildrenAreBoundedInOutputAndTime) {
    const Commands run = commands();
    ChildOptions options;
    options.timeout_seconds = 30;

    const ChildResult hello = run_child(run.print_hello, options);
    EXPECT_EQ(hello.status, 0);
    // The line break is compared as the system writes it, so a runner that translated \r\n to \n
    // would fail on Windows.
    EXPECT_EQ(hello.output, "hello" + run.line_break);
    EXPECT_FALSE(hello.output_overflow);

    EXPECT_EQ(run_child(run.exit_three, options).status, 3);
    // Searched for instead of compared whole, because cmd's echo also writes the blank that stands
    // before 1>&2, and the line breaks differ.
    EXPECT_NE(run_child(run.complain, options).error.find("oops"), std::string::npos);
    ChildOptions quiet = options;
    quiet.capture_error = false;
    EXPECT_EQ(run_child(run.complain, quiet).error, "");

    ChildOptions small = options;
    // "hello" with its line break is 6 or 7 bytes, so a limit of 3 overflows on both systems and
    // the first 3 bytes are kept.
    small.output_limit = 3;
    const ChildResult cut = run_child(run.print_hello, small);
    EXPECT_TRUE(cut.output_overflow);
    EXPECT_EQ(cut.output, "hel");

    ChildOptions short_wait = options;
    short_wait.timeout_seconds = 0.3;
    EXPECT_THROW(run_child(run.spin, short_wait), ChildTimeout);

    EXPECT_THROW(run_child({"corvane-no-such-program"}, options), std::system_error);
    EXPECT_THROW(run_child({}, options), std::system_error);
}

TEST(PlatformContractTest, ChildArgumentsArriveWholeInUtf8) {
    // corvane-edid names each input it could not open: the name comes back
    // exactly as it was passed, blanks, quotes and non-ASCII letters included.
    const std::string program =
        (test::binary_dir() / (running_os() == Os::windows ? "corvane-edid.exe" : "corvane-edid")).string();
    const std::string name = "no such \"file\" \xC3\xBC\\ end\\";
    ChildOptions options;
    options.timeout_seconds = 30;
    const ChildResult result = run_child({program, name}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(R"("name": "no such \"file\" \u00fc\\ end\\")"), std::string::npos) << result.output;
}

TEST(PlatformContractTest, WakersStaySetUntilDrained) {
    Waker waker;
    EXPECT_FALSE(waker.wait(milliseconds(0)));
    // Signalled twice but drained once below: the waker is a flag and not a counter, so one drain
    // clears both.
    waker.signal();
    waker.signal();
    EXPECT_TRUE(waker.wait(milliseconds(0)));
    EXPECT_TRUE(waker.wait(milliseconds(0)));  // waiting does not clear it
    waker.drain();
    EXPECT_FALSE(waker.wait(milliseconds(0)));
    // The signal may come before or during the wait. Both orders pass, because the waker stays set
    // until it is drained.
    std::thread setter([&] { waker.signal(); });
    // A negative time waits without limit, so a lost signal would hang the test here.
    EXPECT_TRUE(waker.wait(milliseconds(-1)));
    setter.join();
}

TEST(PlatformContractTest, SocketWaitsSeeDataWakersAndPendingConnections) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    asio::io_context io;
    tcp::acceptor listener(io);
    listener.open(tcp::v4());
    // Must come after open and before bind: the options that decide whether an address can be
    // shared have to be set on the socket before it is bound.
    ASSERT_FALSE(prepare_listener(listener.native_handle()));
    // Port 0 lets the system pick a free port, which is read back through local_endpoint for the
    // rival and the clients.
    listener.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    listener.listen();
    // Without this, the accept below with nothing pending would block instead of reporting
    // operation_would_block.
    listener.native_non_blocking(true);
    const tcp::endpoint address = listener.local_endpoint();

    // A second listener may not take the address while the first holds it.
    tcp::acceptor rival(io);
    rival.open(tcp::v4());
    ASSERT_FALSE(prepare_listener(rival.native_handle()));
    boost::system::error_code bind_error;
    rival.bind(address, bind_error);
    EXPECT_TRUE(bind_error);

    Waker first;
    Waker second;
    std::error_code error;
    EXPECT_EQ(accept_connection(listener.native_handle(), error), NO_SOCKET);
    EXPECT_EQ(error, std::errc::operation_would_block);

    // The system completes a connection to a listening socket before anyone accepts it, so one
    // thread can connect first and accept afterwards.
    tcp::socket client(io);
    client.connect(address);
    const auto ready = wait_listener(listener.native_handle(), first, second);
    ASSERT_TRUE(ready.has_value());
    EXPECT_TRUE(ready->connection);
    // A bare handle that no object owns; it has to be closed by hand at the end of the test.
    const SocketHandle accepted = accept_connection(listener.native_handle(), error);
    ASSERT_NE(accepted, NO_SOCKET) << error.message();

    second.signal();
    // Given NO_SOCKET, only the two wakers are watched, and the result tells which of them is set.
    const auto woken = wait_listener(NO_SOCKET, first, second);
    ASSERT_TRUE(woken.has_value());
    EXPECT_FALSE(woken->connection);
    EXPECT_FALSE(woken->first);
    EXPECT_TRUE(woken->second);

    // The flag chooses the direction. With false the wait is for something to read, which has not
    // arrived yet; with true it is for room to write, which a new connection has at once.
    EXPECT_EQ(wait_socket(accepted, false, first, milliseconds(20)), SocketWait::timed_out);
    EXPECT_EQ(wait_socket(accepted, true, first, milliseconds(5000)), SocketWait::ready);
    asio::write(client, asio::buffer("x", 1));
    EXPECT_EQ(wait_socket(accepted, false, first, milliseconds(5000)), SocketWait::ready);
    // The byte sent above is still unread, so the socket and the waker are both ready now. The
    // waker must win, so that a stop request is not put off by a client that keeps sending.
    first.signal();
    EXPECT_EQ(wait_socket(accepted, false, first, milliseconds(5000)), SocketWait::woken);
    // Left set, this waker would end the later wait on the quiet connection as woken, and the
    // shutdown would go untested.
    first.drain();

    // Shutting a quiet connection down from another thread ends a wait on it.
    tcp::socket quiet_client(io);
    quiet_client.connect(address);
    ASSERT_TRUE(wait_listener(listener.native_handle(), first, second).has_value());
    const SocketHandle quiet = accept_connection(listener.native_handle(), error);
    ASSERT_NE(quiet, NO_SOCKET) << error.message();
    std::thread closer([&] {
        // The pause gives the wait below time to begin first. If it begins later it still passes,
        // since a connection that is shut down stays readable.
        std::this_thread::sleep_for(milliseconds(50));
        shut_down(quiet);
    });
    // The shutdown shows as ready, not as a state of its own: a read would then report the end.
    // The limit is far above the 50 ms pause, so timed_out would mean that the shutdown went
    // unnoticed.
    EXPECT_EQ(wait_socket(quiet, false, first, milliseconds(10000)), SocketWait::ready);
    // Joined before the handle is closed, because the thread still uses it, and a closed handle's
    // number can be given to another socket.
    closer.join();
    close_socket(quiet);
    close_socket(accepted);
}

// Bytes of little-endian 32-bit values, as Windows lays out its structures.
std::string le32_bytes(std::initializer_list<std::uint32_t> values) {
    // Built by shifting, so the bytes are the same whatever the byte order of the machine: 18
    // becomes 12 00 00 00 in hex. The shift binds tighter than the mask.
    std::string bytes;
    for (const std::uint32_t value : values)
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift & 0xff);
    return bytes;
}

TEST(PlatformContractTest, SidsReadAsTheirText) {
    // Revision, count, six authority bytes, then the sub-authorities.
    const auto sid = [](int count, std::string authority, std::initializer_list<std::uint32_t> subs) {
        // The count is passed apart from the values so that the two can disagree in the malformed
        // cases. A sound SID takes 8 + 4 x count bytes: sid(1, NT, {18}) is 01 01, 00 00 00 00 00
        // 05, 12 00 00 00, which makes 12.
        return std::string{'\x01', static_cast<char>(count)} + authority + le32_bytes(subs);
    };
    // The authority is big-endian, unlike the sub-authorities. It is built by length because a
    // plain literal would end at its first zero byte.
    const std::string NT = std::string(5, '\0') + '\x05';
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    // An authority that fits in 32 bits is written in decimal, a larger one as 0x and twelve hex
    // digits. The byte count must match exactly: a count of 2 needs 16 bytes, so 12 are refused,
    // and a count of 1 needs 12, so 16 are refused. A SID holds at most 15 sub-authorities.
    const std::vector<Case> cases = {
        {"Local System", sid(1, NT, {18}), "S-1-5-18"},
        {"a user", sid(5, NT, {21, 1004336348, 1177238915, 682003330, 1001}), "S-1-5-21-1004336348-1177238915-682003330-1001"},
        {"Everyone", sid(1, std::string(5, '\0') + '\x01', {0}), "S-1-1-0"},
        {"largest sub-authority", sid(2, NT, {21, 0xffffffffu}), "S-1-5-21-4294967295"},
        {"no sub-authority", sid(0, NT, {}), "S-1-5"},
        {"authority over 32 bits", sid(1, std::string("\x01\x02\x03\x04\x05\x06", 6), {7}), "S-1-0x010203040506-7"},
        {"authority of 32 bits", sid(1, std::string("\x00\x00\xff\xff\xff\xff", 6), {7}), "S-1-4294967295-7"},
        {"revision 2", "\x02" + sid(1, NT, {18}).substr(1), std::nullopt},
        {"fewer sub-authorities than counted", sid(2, NT, {21}), std::nullopt},
        {"more bytes than counted", sid(1, NT, {21, 7}), std::nullopt},
        {"sixteen sub-authorities", sid(16, NT, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), std::nullopt},
        {"cut in the authority", sid(1, NT, {18}).substr(0, 5), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto user = UserId::from_sid(c.bytes);
        // Turned into optional text, so that one comparison covers both the readable and the
        // refused cases.
        EXPECT_EQ(user ? std::optional<std::string>(user->text()) : std::nullopt, c.expected);
    }
    // A uid is a user id of its own kind: never equal to a SID.
    EXPECT_EQ(UserId(1000).text(), "1000");
    EXPECT_NE(UserId::from_sid(sid(1, NT, {18})), std::optional<UserId>(UserId(18)));
}

TEST(PlatformContractTest, TcpTablesNameTheClientsProcess) {
    using peer_user_detail::Ends;
    // Client 127.0.0.1:50646 connected to the server on 127.0.0.1:46971.
    const std::string LOOPBACK = std::string("\x7f\x00\x00\x01", 4);
    std::uint32_t loopback = 0;
    // Copied as raw bytes, so the number holds the address in memory just as the table does, in
    // network order, whatever the machine's own byte order. The ports in ends are ordinary
    // numbers.
    std::memcpy(&loopback, LOOPBACK.data(), 4);
    const Ends ends{loopback, 50646, loopback, 46971};
    // A port field: the port in network byte order in its low 16 bits, the
    // upper two bytes left as they were (here not zero).
    const auto port = [](std::uint16_t value) {
        // Port 50646 is 0xC5D6, so the field is C5 D6 5A 5A. A reader that compared all 32 bits,
        // or did not swap the two low bytes, would find no match.
        return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xff), '\x5a', '\x5a'};
    };
    constexpr std::uint32_t ESTABLISHED = 5;
    constexpr std::uint32_t TIME_WAIT = 11;
    const auto row4 = [&](const std::string& local, std::uint16_t local_port, std::uint16_t remote_port,
                          std::uint32_t state, std::uint32_t pid) {
        // Six fields of 4 bytes make a row of 24: state, local address and port, remote address
        // and port, process. The remote address is the same in all rows, so the cases vary only
        // the local one.
        return le32_bytes({state}) + local + port(local_port) + LOOPBACK + port(remote_port) + le32_bytes({pid});
    };
    const std::string MAPPED = std::string(10, '\0') + "\xff\xff" + LOOPBACK;
    const auto row6 = [&](const std::string& local, std::uint16_t local_port, std::uint16_t remote_port,
                          std::uint32_t state, std::uint32_t pid) {
        // In this layout the state and the process come last, and a 4-byte scope id follows each
        // address: 16 + 4 + 4 for each end and 8 more make 56 bytes.
        return local + le32_bytes({0}) + port(local_port) + MAPPED + le32_bytes({0}) + port(remote_port) +
               le32_bytes({state, pid});
    };
    const auto table = [](std::uint32_t count, std::initializer_list<std::string> rows) {
        // The count is written as given, not taken from the rows, so a table can claim more or
        // fewer rows than it holds.
        std::string bytes = le32_bytes({count});
        for (const std::string& row : rows) bytes += row;
        return bytes;
    };
    const std::string listening = row4(LOOPBACK, 46971, 0, 2, 700);
    // A loopback connection has two rows, one for each end, with the ports swapped. Taking this
    // one would name the server's process 700 as the client.
    const std::string server_end = row4(LOOPBACK, 46971, 50646, ESTABLISHED, 700);
    const std::string client_end = row4(LOOPBACK, 50646, 46971, ESTABLISHED, 4242);
    struct Case {
        std::string name;
        std::string table;
        bool ipv6;
        std::optional<std::uint32_t> expected;
    };
    // Both the count and the bytes present limit the search. A count of 2 hides the client in the
    // third row, while a count of 9 over two rows still finds it and stops where the bytes end.
    // The cut row has 23 of its 24 bytes and is not read at all.
    const std::vector<Case> cases = {
        {"the client's row", table(3, {listening, server_end, client_end}), false, 4242},
        {"only the server's end", table(2, {listening, server_end}), false, std::nullopt},
        {"another client port", table(1, {row4(LOOPBACK, 50647, 46971, ESTABLISHED, 4242)}), false, std::nullopt},
        {"another server port", table(1, {row4(LOOPBACK, 50646, 46972, ESTABLISHED, 4242)}), false, std::nullopt},
        {"another address", table(1, {row4(std::string("\x7f\x00\x00\x02", 4), 50646, 46971, ESTABLISHED, 4242)}),
         false, std::nullopt},
        {"TIME_WAIT has no owner", table(1, {row4(LOOPBACK, 50646, 46971, TIME_WAIT, 4242)}), false, std::nullopt},
        {"process 0 is no owner", table(1, {row4(LOOPBACK, 50646, 46971, ESTABLISHED, 0)}), false, std::nullopt},
        {"rows beyond the count are not read", table(2, {listening, server_end, client_end}), false, std::nullopt},
        {"a count beyond the rows", table(9, {listening, client_end}), false, 4242},
        {"a cut row", table(1, {client_end.substr(0, 23)}), false, std::nullopt},
        {"a count alone", table(1, {}), false, std::nullopt},
        {"empty", "", false, std::nullopt},
        {"mapped IPv6 client", table(2, {row6(MAPPED, 46971, 50646, ESTABLISHED, 700), row6(MAPPED, 50646, 46971, ESTABLISHED, 4242)}),
         true, 4242},
        {"IPv6 loopback is another address",
         table(1, {row6(std::string(15, '\0') + '\x01', 50646, 46971, ESTABLISHED, 4242)}), true, std::nullopt},
        {"IPv6 TIME_WAIT", table(1, {row6(MAPPED, 50646, 46971, TIME_WAIT, 4242)}), true, std::nullopt},
        {"IPv4 rows read as IPv6", table(3, {listening, server_end, client_end}), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag comes from the case and not from the table, because the bytes themselves do not
        // tell which row layout they have.
        EXPECT_EQ(peer_user_detail::process_from_tcp_table(c.table, ends, c.ipv6), c.expected);
    }
}

TEST(PlatformContractTest, LoopbackClientsOfThisProcessAreOurUser) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    const std::vector<UserId> own = own_user_ids();
    ASSERT_FALSE(own.empty());
    const bool windows = running_os() == Os::windows;
    if (windows) {
        EXPECT_TRUE(own.front().text().starts_with("S-1-5-")) << own.front();
    }
    // Process 0 (the idle process) has no token to look at.
    EXPECT_EQ(peer_user_detail::process_user(0), std::nullopt);

    asio::io_context io;
    tcp::acceptor listener(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket client(io);
    // Connects before the accept below on the same thread, which works because the listener is
    // already listening once it is constructed.
    client.connect(listener.local_endpoint());
    tcp::socket accepted = listener.accept();
    // Asked from the accepted socket, the server's side, so the client's port is that socket's
    // remote port. The cast gives one handle type for systems whose native socket types differ.
    const auto ends = peer_user_detail::connection_ends(static_cast<std::intptr_t>(accepted.native_handle()));
    ASSERT_TRUE(ends.has_value());
    EXPECT_EQ(ends->client_port, client.local_endpoint().port());
    EXPECT_EQ(ends->server_port, listener.local_endpoint().port());
    // Wine's TCP tables name no owning process (0 on every row), so there the
    // owner is unknown, which the server does not hold against a client.
    const auto ntdll = windows ? SharedLibrary::open("ntdll.dll") : nullptr;
    // Wine's ntdll exports this symbol and Windows' own does not. On other systems ntdll is null,
    // so the lookup is skipped.
    const bool wine = ntdll && ntdll->symbol("wine_get_version") != nullptr;
    // Both ends belong to this process, so the client's owner must be the first of our own ids,
    // not just any of them.
    EXPECT_EQ(peer_user_id(static_cast<std::intptr_t>(accepted.native_handle())),
              wine ? std::nullopt : std::optional<UserId>(own.front()));
    // No connection, no owner.
    EXPECT_EQ(peer_user_id(static_cast<std::intptr_t>(listener.native_handle())), std::nullopt);
}

TEST(PlatformContractTest, ProcessFactsAreThere) {
    const auto usage = resource_usage();
    ASSERT_TRUE(usage.has_value());
    EXPECT_GT(usage->peak_resident_mb, 1.0);
    // Zero is allowed, because a short run may use less processor time than the system's clock can
    // count.
    EXPECT_GE(usage->own_cpu_seconds, 0.0);
    EXPECT_FALSE(executable_dir().empty());
    // A variable that is not set gives nullopt, so callers can tell it from one that is set but
    // empty.
    EXPECT_EQ(environment_variable("CORVANE_SURELY_NOT_SET"), std::nullopt);
}

}  // namespace
}  // namespace corvane::platform
