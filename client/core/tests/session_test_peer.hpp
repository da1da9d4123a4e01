#pragma once
// A multiplexer peer for the session engine's tests, written by hand over blocking sockets:
// frames are built and parsed here byte by byte, independent of the client's codec.

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace session_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes frame_bytes(std::uint8_t channel, std::string_view payload) {
  Bytes out{1, channel};
  const auto n = static_cast<std::uint32_t>(payload.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(n >> s));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline constexpr std::string_view kWelcome =
    R"({"type":"welcome","geometry":[1920,1080],"channels":[0,1],"abilities":{}})";

struct ReadFrame {
  std::uint8_t channel = 0;
  std::string payload;
};

class Peer {
 public:
  Peer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

  std::string address() const {
    return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }

  void accept() { acceptor_.accept(socket_); }

  void send(const Bytes& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  void send_frame(std::uint8_t channel, std::string_view payload) {
    send(frame_bytes(channel, payload));
  }

  // The next frame, or nullopt once the client has closed the connection.
  std::optional<ReadFrame> read_frame() {
    std::uint8_t header[6];
    asio::error_code ec;
    asio::read(socket_, asio::buffer(header), ec);
    if (ec) return std::nullopt;
    const std::uint32_t length = (std::uint32_t{header[2]} << 24) |
                                 (std::uint32_t{header[3]} << 16) |
                                 (std::uint32_t{header[4]} << 8) | header[5];
    std::string payload(length, '\0');
    asio::read(socket_, asio::buffer(payload), ec);
    if (ec) return std::nullopt;
    return ReadFrame{header[1], std::move(payload)};
  }

  // Reads frames until one on `channel` arrives (or the connection ends).
  std::optional<ReadFrame> read_frame_on(std::uint8_t channel) {
    while (auto frame = read_frame()) {
      if (frame->channel == channel) return frame;
    }
    return std::nullopt;
  }

  void close() {
    asio::error_code ignored;
    socket_.close(ignored);
  }

  // Ends both directions; a read blocked on another thread returns.
  void shutdown() {
    asio::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::socket socket_{io_};
};

}  // namespace session_test
