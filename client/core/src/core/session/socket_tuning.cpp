/*
 * Applies the multiplexer socket's TCP options: asio's typed options for no-delay and keep-alive,
 * and raw setsockopt for the backlog bound, keep-alive timing and user timeout. Every failure is
 * ignored.
 */
#include "core/session/socket_tuning.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace hollesmirn::core::session {
namespace {

void set_int_option(TcpStream& socket, int level, int name, int value) {
  // Best effort, as no-delay: an old kernel without the option keeps its default.
  (void)::setsockopt(socket.native_handle(), level, name, &value, sizeof value);
}

// Narrows to the int that setsockopt takes; the constants are small, so 10 s gives 10.
int whole_seconds(std::chrono::seconds seconds) { return static_cast<int>(seconds.count()); }

}  // namespace

void tune_multiplex_socket(TcpStream& socket) {
  // Receives the errors so set_option never throws.
  asio::error_code ignored;
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  set_int_option(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, kUnsentBacklogBytes);
  set_int_option(socket, IPPROTO_TCP, TCP_KEEPIDLE, whole_seconds(kTcpKeepAliveIdle));
  set_int_option(socket, IPPROTO_TCP, TCP_KEEPINTVL, whole_seconds(kTcpKeepAliveInterval));
  set_int_option(socket, IPPROTO_TCP, TCP_KEEPCNT, kTcpKeepAliveProbes);
  // TCP_USER_TIMEOUT takes milliseconds: 45 s becomes 45000.
  const auto user_timeout = std::chrono::milliseconds(kTcpUserTimeout);
  set_int_option(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(user_timeout.count()));
}

}  // namespace hollesmirn::core::session
