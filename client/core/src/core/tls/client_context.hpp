#pragma once
// TLS for every outgoing connection: the peer is always verified against the built-in roots
// (plus, where a caller passes one, an extra trust anchor), its name is checked, and nothing
// older than TLS 1.2 is spoken. There is no way to turn verification off.
//
//   auto context = make_client_context({});
//   asio::ssl::stream<asio::ip::tcp::socket> stream(executor, **context);
//   if (auto ready = prepare_connection(stream, host); !ready) ...
//   co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);

#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/util/expected.hpp"
#include "core/tls/peer_name.hpp"

namespace hollesmirn::core::tls {

struct ClientTlsConfig {
  // PEM certificates trusted in addition to the built-in roots; tests pass their own CA here.
  std::optional<std::string> extra_trust_anchor_pem;
};

// One context serves any number of connections; keep it alive as long as they live.
[[nodiscard]] Expected<std::shared_ptr<asio::ssl::context>, std::string> make_client_context(
    const ClientTlsConfig& config);

// Per connection, before the handshake: the name to check the certificate against (a DNS
// name, sent as SNI too, or an IP literal, checked against the certificate's IP addresses).
[[nodiscard]] Expected<void, std::string> prepare_connection(SSL* ssl, std::string_view host);

template <typename NextLayer>
[[nodiscard]] Expected<void, std::string> prepare_connection(asio::ssl::stream<NextLayer>& stream,
                                                             std::string_view host) {
  return prepare_connection(stream.native_handle(), host);
}

// A failed handshake in words, with every reason the certificate check found, e.g.
// "certificate verify failed (SSL routines): self-signed certificate; hostname mismatch".
[[nodiscard]] std::string describe_handshake_failure(SSL* ssl, const std::error_code& error);

template <typename NextLayer>
[[nodiscard]] std::string describe_handshake_failure(asio::ssl::stream<NextLayer>& stream,
                                                     const std::error_code& error) {
  return describe_handshake_failure(stream.native_handle(), error);
}

}  // namespace hollesmirn::core::tls
