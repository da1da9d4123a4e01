#pragma once
// A scripted RFB server for the RFB client's tests: the client runs over one end of a local
// socket pair, the test plays the server on the other end with hand-written bytes.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rfb_test {

using Socket = asio::local::stream_protocol::socket;
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}
inline void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Server bytes from the banner to ServerInit, for security type None.
inline Bytes server_greeting(std::uint16_t width, std::uint16_t height,
                             std::string_view name = "desk") {
  Bytes out = bytes("RFB 003.008\n");
  append(out, {1, 1});  // one security type: None
  put32(out, 0);        // SecurityResult OK
  put16(out, width);
  put16(out, height);
  append(out, {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0});
  put32(out, static_cast<std::uint32_t>(name.size()));
  append(out, bytes(name));
  return out;
}

// What the client writes after the banner in a successful handshake.
inline Bytes client_handshake_reply() {
  Bytes out = bytes("RFB 003.008\n");
  append(out, {1, 1});
  append(out, {0, 0, 0, 0, 32, 24, 0, 1, 0, 0xFF, 0, 0xFF, 0, 0xFF, 16, 8, 0, 0, 0, 0});
  append(out,
         {2, 0, 0, 4, 0, 0, 0, 0x10, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x11, 0xFF, 0xFF, 0xFF, 0x21});
  return out;
}

inline Bytes update_request(bool incremental, std::uint16_t w, std::uint16_t h) {
  Bytes out{3, static_cast<std::uint8_t>(incremental ? 1 : 0), 0, 0, 0, 0};
  put16(out, w);
  put16(out, h);
  return out;
}

struct Peer {
  asio::io_context io;
  std::shared_ptr<Socket> client = std::make_shared<Socket>(io);
  Socket server{io};
  Bytes received;  // everything the client wrote

  Peer() {
    asio::local::connect_pair(*client, server);
    start_reading();
  }

  void send(const Bytes& data) { asio::write(server, asio::buffer(data)); }

  // Runs the io_context until `done` holds or the time is up.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      io.run_for(std::chrono::milliseconds(5));
      io.restart();
    }
    return true;
  }
  void run_for(std::chrono::milliseconds d) {
    io.run_for(d);
    io.restart();
  }

  bool client_closed = false;

 private:
  void start_reading() {
    auto buffer = std::make_shared<std::array<std::uint8_t, 65536>>();
    server.async_read_some(
        asio::buffer(*buffer), [this, buffer](asio::error_code ec, std::size_t n) {
          if (ec) {
            client_closed = true;
            return;
          }
          received.insert(received.end(), buffer->begin(), buffer->begin() + static_cast<long>(n));
          start_reading();
        });
  }
};

}  // namespace rfb_test
