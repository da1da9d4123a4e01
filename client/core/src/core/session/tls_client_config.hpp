#pragma once
// TLS client configurations for the multiplexer connection: TLS 1.2 and 1.3, the server
// verified against the built-in roots (never the system store), no client certificate. The
// per-connection name check is set by the connect.

#include <asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace hollesmirn::core::session {

[[nodiscard]] std::shared_ptr<asio::ssl::context> build_tls_client_config();

// The same, also trusting the PEM anchors in `anchor_file` (tests and the probe only).
[[nodiscard]] std::shared_ptr<asio::ssl::context> build_tls_client_config_with_anchor(
    const std::string& anchor_file);

}  // namespace hollesmirn::core::session
