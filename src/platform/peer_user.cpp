#include "platform/peer_user.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system.h"

namespace corvane::platform {

namespace {

std::optional<UserId> parse_user_id(std::string_view text, int base = 10) {
    UserId value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<std::string_view> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

std::vector<UserId> own_user_ids(UserId effective, UserId real, std::optional<std::string_view> sudo_uid,
                                 std::optional<std::string_view> pkexec_uid) {
    std::vector<UserId> ids = {effective};
    if (real != effective) ids.push_back(real);
    if (effective == 0) {
        for (const auto& variable : {sudo_uid, pkexec_uid}) {
            const auto id = variable ? parse_user_id(*variable) : std::nullopt;
            if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
        }
    }
    return ids;
}

std::vector<UserId> own_user_ids() {
    const auto users = process_users();
    if (!users) return {};
    return own_user_ids(users->effective, users->real, environment("SUDO_UID"), environment("PKEXEC_UID"));
}

namespace peer_user_detail {

namespace {

// The kernel's TCP states as the tables and socket diagnostics number them.
constexpr std::string_view TIME_WAIT_STATE = "06";
constexpr std::string_view NEW_SYN_RECV_STATE = "0C";

bool iequal(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// An address and port as the tables write them: each 32-bit word of the
// address as it lies in memory, in hexadecimal, then the port.
std::string table_endpoint(std::uint32_t address, std::uint16_t port, bool ipv6) {
    char text[48];
    if (ipv6) {
        // The IPv4-mapped form ::ffff:a.b.c.d.
        const unsigned char prefix_bytes[4] = {0x00, 0x00, 0xff, 0xff};
        std::uint32_t mapped_prefix = 0;
        std::memcpy(&mapped_prefix, prefix_bytes, sizeof mapped_prefix);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", 0u, 0u, static_cast<unsigned>(mapped_prefix),
                      static_cast<unsigned>(address), static_cast<unsigned>(port));
    } else {
        std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address), static_cast<unsigned>(port));
    }
    return text;
}

}  // namespace

std::optional<UserId> user_from_proc_table(std::string_view table, const Ends& ends, bool ipv6) {
    const std::string local = table_endpoint(ends.client_address, ends.client_port, ipv6);
    const std::string remote = table_endpoint(ends.server_address, ends.server_port, ipv6);
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
        // "sl local rem st tx:rx tr:when retrnsmt uid ...": the uid is the eighth field.
        std::string_view fields[8];
        std::size_t count = 0;
        while (count < 8) {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const std::size_t stop = std::min(line.find_first_of(" \t"), line.size());
            fields[count++] = line.substr(0, stop);
            line.remove_prefix(stop);
        }
        if (count < 8 || !iequal(fields[1], local) || !iequal(fields[2], remote)) continue;
        // TIME_WAIT and half-open entries have no owner; their uid column reads 0.
        if (fields[3] == TIME_WAIT_STATE || fields[3] == NEW_SYN_RECV_STATE) return std::nullopt;
        return parse_user_id(fields[7]);
    }
    return std::nullopt;
}

}  // namespace peer_user_detail

std::optional<UserId> peer_user_id(std::intptr_t fd) {
    using namespace peer_user_detail;
    const auto ends = connection_ends(fd);
    if (!ends) return std::nullopt;
    const SockDiagAnswer answer = user_from_sock_diag(*ends);
    if (answer.available) return answer.user;
    return user_from_proc(*ends);
}

}  // namespace corvane::platform
