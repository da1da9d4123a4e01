// Feeds arbitrary server bytes through the RFB handshake and the update pump over an
// in-memory pipe, as a hostile server would send them. The client's own writes are drained.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/platform/duplex_pipe.hpp"
#include "core/rfb/rfb_session_start.hpp"

namespace {

using namespace hollesmirn;
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

asio::awaitable<void> play_server(core::platform::PipeWriteHalf writer,
                                  std::vector<std::uint8_t> bytes) {
  co_await asio::async_write(writer, asio::buffer(bytes), kAsTuple);
  writer.shutdown();
}

asio::awaitable<void> drain(core::platform::PipeReadHalf reader) {
  std::vector<std::uint8_t> sink(65536);
  for (;;) {
    auto [ec, n] = co_await reader.async_read_some(asio::buffer(sink), kAsTuple);
    if (ec || n == 0) co_return;
  }
}

asio::awaitable<void> run_client(std::shared_ptr<core::platform::PipeEnd> client) {
  auto session = co_await core::rfb::start_rfb_session(std::move(client));
  (void)session;  // dropping the handle closes the input queues
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  asio::io_context io;
  auto pipe = core::platform::DuplexPipe::create(io.get_executor());
  auto [reader, writer] = std::move(pipe.second).split();
  asio::co_spawn(io, play_server(std::move(writer), std::vector<std::uint8_t>(data, data + size)),
                 asio::detached);
  asio::co_spawn(io, drain(std::move(reader)), asio::detached);
  asio::co_spawn(io, run_client(std::make_shared<core::platform::PipeEnd>(std::move(pipe.first))),
                 asio::detached);
  io.run();
  return 0;
}
