#include "platform/peer_user.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/system.h"

namespace corvane::platform {

namespace {

std::optional<UserId> parse_user_id(std::string_view text, int base = 10) {
    std::uint32_t value = 0;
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

// A little-endian 32-bit value at `offset`, which the caller has checked.
std::uint32_t le32(std::string_view bytes, std::size_t offset) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

}  // namespace

std::optional<UserId> UserId::from_sid(std::string_view bytes) {
    // At most 15 sub-authorities (SID_MAX_SUB_AUTHORITIES); revision 1 is the only one there is.
    if (bytes.size() < 8 || bytes[0] != 1) return std::nullopt;
    const std::size_t count = static_cast<unsigned char>(bytes[1]);
    if (count > 15 || bytes.size() != 8 + 4 * count) return std::nullopt;
    std::uint64_t authority = 0;
    for (std::size_t i = 2; i < 8; ++i) authority = authority << 8 | static_cast<unsigned char>(bytes[i]);
    // Authorities beyond 32 bits are written in hexadecimal, as ConvertSidToStringSid does.
    char text[32];
    if (authority >> 32 != 0) {
        std::snprintf(text, sizeof text, "S-1-0x%012llX", static_cast<unsigned long long>(authority));
    } else {
        std::snprintf(text, sizeof text, "S-1-%llu", static_cast<unsigned long long>(authority));
    }
    std::string result = text;
    for (std::size_t i = 0; i < count; ++i) result += "-" + std::to_string(le32(bytes, 8 + 4 * i));
    return UserId(std::move(result));
}

std::ostream& operator<<(std::ostream& out, const UserId& user) { return out << user.text(); }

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
    if (auto account = peer_user_detail::own_account()) return {std::move(*account)};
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

std::optional<std::uint32_t> process_from_tcp_table(std::string_view table, const Ends& ends, bool ipv6) {
    // The offsets of MIB_TCPROW_OWNER_PID and MIB_TCP6ROW_OWNER_PID.
    struct Layout {
        std::size_t size, local_address, local_port, remote_address, remote_port, state, pid;
    };
    constexpr Layout ROW4{24, 4, 8, 12, 16, 0, 20};
    constexpr Layout ROW6{56, 0, 20, 24, 44, 48, 52};
    constexpr std::uint32_t STATE_TIME_WAIT = 11;  // MIB_TCP_STATE_TIME_WAIT
    const Layout& row = ipv6 ? ROW6 : ROW4;
    // The IPv4 part of an address: the whole field, or the last four bytes
    // of an IPv4-mapped one (::ffff:a.b.c.d).
    const auto address_at = [&](std::size_t offset) -> std::optional<std::uint32_t> {
        if (ipv6) {
            static constexpr char MAPPED_PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xff', '\xff'};
            if (table.substr(offset, 12) != std::string_view(MAPPED_PREFIX, 12)) return std::nullopt;
            offset += 12;
        }
        std::uint32_t address = 0;
        std::memcpy(&address, table.data() + offset, sizeof address);  // network byte order, as Ends holds it
        return address;
    };
    // A port is the low 16 bits of its field, in network byte order.
    const auto port_at = [&](std::size_t offset) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(table[offset]) << 8 |
                                          static_cast<unsigned char>(table[offset + 1]));
    };
    if (table.size() < 4) return std::nullopt;
    const std::size_t rows = std::min<std::size_t>(le32(table, 0), (table.size() - 4) / row.size);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t at = 4 + i * row.size;
        if (address_at(at + row.local_address) != ends.client_address || port_at(at + row.local_port) != ends.client_port ||
            address_at(at + row.remote_address) != ends.server_address ||
            port_at(at + row.remote_port) != ends.server_port)
            continue;
        const std::uint32_t pid = le32(table, at + row.pid);
        if (le32(table, at + row.state) == STATE_TIME_WAIT || pid == 0) return std::nullopt;
        return pid;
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
    if (auto user = user_from_proc(*ends)) return user;
    return user_from_tcp_tables(*ends);
}

}  // namespace corvane::platform
