#pragma once
// The socket options of the multiplexer connection. It carries keys and pointer moves beside
// file chunks, so the kernel keeps only a small unsent backlog (the session core's writer then
// decides what goes next), and a route that vanished without a FIN ends the connection within
// about a minute instead of the kernel's quarter of an hour.

#include <chrono>
#include <cstdint>

#include "core/session/multiplex_transport.hpp"

namespace hollesmirn::core::session {

// Unsent bytes the kernel holds before it stops taking more from the writer.
inline constexpr int kUnsentBacklogBytes = 16 * 1024;
// Keep-alive probes on an idle connection: the first after 10 s, then every 5 s, 4 unanswered
// ones end it.
inline constexpr std::chrono::seconds kTcpKeepAliveIdle{10};
inline constexpr std::chrono::seconds kTcpKeepAliveInterval{5};
inline constexpr int kTcpKeepAliveProbes = 4;
// Sent data left unacknowledged this long ends the connection (the 2-second pings make sure
// there always is some on a dead route).
inline constexpr std::chrono::seconds kTcpUserTimeout{45};

// No-delay, the unsent backlog bound, keep-alive and the user timeout. A failure to set one
// is ignored: the connection still works, only less well on a bad link.
void tune_multiplex_socket(TcpStream& socket);

}  // namespace hollesmirn::core::session
