#pragma once
// The connected multiplexer stream: plain TCP or TLS over TCP. Both offer the same
// asynchronous read and write operations; the session core runs one instance per variant.
// The socket's executor is the session's strand, so every task touching it runs there.

#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>

#include <memory>
#include <variant>

namespace hollesmirn::core::session {

using TcpStream = asio::ip::tcp::socket;
using TlsStream = asio::ssl::stream<asio::ip::tcp::socket>;

struct MultiplexTransport {
  std::variant<std::shared_ptr<TcpStream>, std::shared_ptr<TlsStream>> stream;
  // The TLS configuration lives as long as the connection using it.
  std::shared_ptr<asio::ssl::context> tls_config;

  [[nodiscard]] bool is_tls() const { return stream.index() == 1; }
};

// Closes the underlying socket: pending operations on either side end at once.
inline void close_stream(TcpStream& stream) {
  asio::error_code ignored;
  stream.close(ignored);
}
inline void close_stream(TlsStream& stream) {
  asio::error_code ignored;
  stream.lowest_layer().close(ignored);
}

}  // namespace hollesmirn::core::session
