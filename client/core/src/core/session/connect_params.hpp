#pragma once
// What the multiplexer connect needs from the broker's session answer.

#include <string>

#include "core/broker/broker_bodies.hpp"

namespace hollesmirn::core::session {

// Holds the session capability: no log formatter.
struct ConnectParams {
  std::string multiplex;   // "host:port" as the broker gave it
  std::string session_id;  // the Hello's "sid"
  std::string capability;  // the Hello's "cap"
  bool multiplex_tls = false;

  bool operator==(const ConnectParams&) const = default;
};

[[nodiscard]] inline ConnectParams clone_connect_params(const broker::SessionResponseBody& body) {
  return ConnectParams{body.multiplex, body.session_id, body.capability, body.multiplex_tls};
}

}  // namespace hollesmirn::core::session
