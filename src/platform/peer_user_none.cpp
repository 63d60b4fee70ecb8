#include "platform/peer_user.h"

namespace corvane::platform::peer_user_detail {

// Only Linux and Windows name the owner of a loopback connection's other end.
std::optional<Ends> connection_ends(std::intptr_t) { return std::nullopt; }
SockDiagAnswer user_from_sock_diag(const Ends&) { return {}; }
std::optional<UserId> user_from_proc(const Ends&) { return std::nullopt; }
std::optional<UserId> own_account() { return std::nullopt; }
std::optional<UserId> process_user(std::uint32_t) { return std::nullopt; }
std::optional<UserId> user_from_tcp_tables(const Ends&) { return std::nullopt; }

}  // namespace corvane::platform::peer_user_detail
