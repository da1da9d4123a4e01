#pragma once
// The connection to the session multiplexer: dial (TCP, no-delay), optional TLS, Hello, and
// the wait for the server's Welcome. Each network step has its own time limit; an expired
// limit is reported as that step's failure.

#include <asio/awaitable.hpp>
#include <asio/ssl/context.hpp>

#include <chrono>
#include <functional>
#include <memory>

#include "base/util/expected.hpp"
#include "core/session/connect_params.hpp"
#include "core/session/multiplex_transport.hpp"
#include "core/session/session_error.hpp"
#include "core/session/session_welcome.hpp"
#include "core/session/tls_client_config.hpp"

namespace hollesmirn::core::session {

struct MultiplexConnection {
  MultiplexTransport transport;
  SessionWelcome welcome;
};

struct ConnectLimits {
  std::chrono::steady_clock::duration dial = std::chrono::seconds(10);
  std::chrono::steady_clock::duration tls_handshake = std::chrono::seconds(15);
  std::chrono::steady_clock::duration welcome = std::chrono::seconds(15);
};

// Where TLS client configurations come from. The program always uses
// build_tls_client_config; tests and the probe may add a trust anchor.
using TlsConfigFactory = std::function<std::shared_ptr<asio::ssl::context>()>;

struct ConnectOptions {
  ConnectLimits limits;
  TlsConfigFactory tls_config;  // empty: build_tls_client_config
};

// Runs on a new strand of the caller's executor; the transport's socket lives on that strand.
[[nodiscard]] asio::awaitable<Expected<MultiplexConnection, SessionError>> connect_multiplex(
    ConnectParams params, ConnectOptions options = {});

}  // namespace hollesmirn::core::session
