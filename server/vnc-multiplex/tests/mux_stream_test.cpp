// The frame reader and writer over a real byte stream (a connected pair of local sockets).
#include "vnc_multiplex/mux_stream.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hollesmirn::vnc_multiplex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Socket = asio::local::stream_protocol::socket;
using ReadResult = Expected<std::optional<MuxFrame>, ConnectError>;

// A connected pair of local stream sockets on one io_context: the code under test uses client, and
// the test plays the remote side on peer with blocking calls.
struct SocketPair {
  asio::io_context context;
  Socket client{context};
  Socket peer{context};

  SocketPair() { asio::local::connect_pair(client, peer); }

  template <typename T>
  T run(asio::awaitable<T> task) {
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr e, T value) {
      failure = e;
      result = std::move(value);
    });
    // A previous run() leaves the context stopped; without restart() a second call would return at
    // once and leave the task unrun.
    context.restart();
    context.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }

  // The peer sends `bytes` and then closes its sending side.
  void peer_sends_and_closes(const Bytes& bytes) {
    asio::write(peer, asio::buffer(bytes));
    // Shutting down only the send side gives the client's reader an EOF after these bytes.
    peer.shutdown(Socket::shutdown_send);
  }

  Bytes peer_reads_all() {
    // Closing the client's send side first lets the blocking read on peer end at EOF instead of
    // waiting; the read's error code is ignored.
    client.shutdown(Socket::shutdown_send);
    Bytes out;
    std::error_code ec;
    asio::read(peer, asio::dynamic_buffer(out), ec);
    return out;
  }
};

TEST(MuxStream, WritesExactlyTheFrameBytes) {
  SocketPair pair;
  ASSERT_TRUE(pair.run(write_mux_frame(pair.client, MuxFrame{Bytes{'h', 'e', 'l', 'l', 'o'}, 1, 3}))
                  .has_value());
  ASSERT_TRUE(pair.run(write_mux_frame(pair.client, MuxFrame{{}, 1, 0})).has_value());
  // Both frames must arrive back to back, with nothing between them.
  EXPECT_EQ(pair.peer_reads_all(),
            (Bytes{1, 3, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 1, 0, 0, 0, 0, 0}));
}

TEST(MuxStream, OversizedPayloadIsRefusedBeforeAnyByteIsWritten) {
  SocketPair pair;
  const auto result =
      pair.run(write_mux_frame(pair.client, MuxFrame{Bytes(kMaxMuxPayload + 1), 1, 1}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "frame: payload too large: 16777217 > 16777216");
  // Nothing read means the header was not sent either.
  EXPECT_TRUE(pair.peer_reads_all().empty());
}

TEST(MuxStream, LargestFrameTravelsBothWays) {
  SocketPair pair;
  Bytes payload(kMaxMuxPayload);
  // Every 4093rd byte gets its index's low byte, so a misplaced or dropped slice shows in the
  // comparison.
  for (std::size_t i = 0; i < payload.size(); i += 4093) payload[i] = static_cast<std::uint8_t>(i);
  // The peer runs on its own thread because its calls block, while the client's coroutine runs on
  // the context.
  std::thread echo([&pair] {
    // Reflects the client's frame back unchanged, while the client is still writing it.
    Bytes buffer(kMuxHeaderSize + kMaxMuxPayload);
    asio::read(pair.peer, asio::buffer(buffer));
    asio::write(pair.peer, asio::buffer(buffer));
  });
  auto round_trip = [](Socket& socket, MuxFrame frame) -> asio::awaitable<ReadResult> {
    auto written = co_await write_mux_frame(socket, std::move(frame));
    if (!written) co_return unexpected(written.error());
    co_return co_await read_mux_frame(socket);
  };
  const auto result = pair.run(round_trip(pair.client, MuxFrame{payload, 1, 1}));
  // Joined only after run() returns, by which point the echo's whole write has been read.
  echo.join();
  ASSERT_TRUE(result.has_value()) << result.error().display();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->channel, 1);
  EXPECT_TRUE((*result)->payload == payload);
}

TEST(MuxStream, ReadsFramesUntilTheCleanEnd) {
  SocketPair pair;
  // A frame on an unused channel is read like any other, keeping the stream aligned.
  pair.peer_sends_and_closes({1, 7, 0, 0, 0, 2, 0xAA, 0xBB, 1, 0, 0, 0, 0, 0});
  const auto first = pair.run(read_mux_frame(pair.client));
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ(**first, (MuxFrame{Bytes{0xAA, 0xBB}, 1, 7}));
  const auto second = pair.run(read_mux_frame(pair.client));
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ(**second, (MuxFrame{{}, 1, 0}));
  // The third read meets EOF before any header byte, which is the clean close: success with no
  // frame.
  const auto end = pair.run(read_mux_frame(pair.client));
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->has_value());
}

TEST(MuxStream, ReaderFailures) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {"end after 3 header bytes", {1, 1, 0}, "I/O: EOF in header"},
      {"end inside the payload", {1, 1, 0, 0, 0, 4, 9, 9}, "I/O: early eof"},
      {"bad version", {2, 1, 0, 0, 0, 0}, "frame: unsupported protocol version: 2"},
      {"bad version wins over bad length",
       {2, 1, 1, 0, 0, 1},
       "frame: unsupported protocol version: 2"},
      {"length over the limit",
       {1, 1, 1, 0, 0, 1},
       "frame: payload too large: 16777217 > 16777216"},
  };
  for (const auto& c : cases) {
    // Each case gets its own socket pair, so one case's leftover bytes cannot reach the next.
    SocketPair pair;
    pair.peer_sends_and_closes(c.bytes);
    const auto result = pair.run(read_mux_frame(pair.client));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().display(), c.error) << c.name;
  }
}

TEST(MuxStream, ClosedSocketIsAnIoFailureWithTheSystemText) {
  SocketPair pair;
  // Closing the client's own descriptor makes the write fail with bad_descriptor, whose system
  // text follows the "I/O: " prefix.
  pair.client.close();
  const auto result = pair.run(write_mux_frame(pair.client, MuxFrame{Bytes{1}, 1, 1}));
  ASSERT_FALSE(result.has_value());
  ASSERT_TRUE(result.error().is<ConnectError::Io>());
  EXPECT_EQ(result.error().display(),
            "I/O: " + asio::error::make_error_code(asio::error::bad_descriptor).message());
}

}  // namespace
}  // namespace hollesmirn::vnc_multiplex
