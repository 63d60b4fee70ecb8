#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <system_error>

#include "platform/waker.h"
#include "platform/win32.h"

namespace corvane::platform {

namespace {

SOCKET sock(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

[[noreturn]] void fail() { throw std::system_error(win32::errno_code(WSAGetLastError())); }

}  // namespace

// WSAPoll waits only on sockets, so the waker is one: a non-blocking UDP
// socket on 127.0.0.1 connected to its own address. A byte sent to itself
// makes it readable until the bytes are read; being connected, it takes no
// datagram from any other sender. Sending is safe from any thread, which is
// where console control handlers run.
Waker::Waker() {
    WSADATA data{};
    if (const int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) throw std::system_error(win32::errno_code(rc));
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        WSACleanup();
        throw std::system_error(win32::errno_code(error));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long non_blocking = 1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        const int error = WSAGetLastError();
        closesocket(s);
        WSACleanup();
        throw std::system_error(win32::errno_code(error));
    }
    read_ = static_cast<std::intptr_t>(s);
    write_ = read_;
}

Waker::~Waker() {
    closesocket(sock(read_));
    WSACleanup();
}

void Waker::signal() const noexcept {
    const char byte = 1;
    send(sock(write_), &byte, 1, 0);  // a full buffer means it is set already
}

void Waker::drain() const noexcept {
    char bytes[64];
    while (recv(sock(read_), bytes, sizeof bytes, 0) > 0) {
    }
}

bool Waker::wait(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int wait_ms = -1;
        if (timeout.count() >= 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        WSAPOLLFD entry{sock(read_), POLLRDNORM, 0};
        const int ready = WSAPoll(&entry, 1, wait_ms);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (WSAGetLastError() != WSAEINTR) fail();
    }
}

}  // namespace corvane::platform
