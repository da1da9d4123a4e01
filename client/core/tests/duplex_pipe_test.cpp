/*
 * Tests DuplexPipe, an in-memory pair of PipeEnd objects in which bytes written to one end are
 * read from the other. Each direction is buffered up to a limit: 64 KiB unless create is given
 * another size. Most tests drive one io_context by hand. They start operations with record()
 * handlers, call settle() to run only the handlers that are ready, and then check which IoResult
 * is still pending. The last test moves 3 MB through an echo on separate strands of a
 * multi-threaded Runtime.
 */
#include "core/platform/duplex_pipe.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>
#include <future>
#include <numeric>
#include <optional>
#include <string>

#include "core/platform/runtime.hpp"

namespace hollesmirn::core::platform {
namespace {

using namespace std::chrono_literals;

// error stays empty until the handler runs, so a test can tell a pending operation from one that
// finished with success.
struct IoResult {
  std::optional<asio::error_code> error;  // unset while pending
  std::size_t bytes = 0;
};

// Captures the result by reference; the IoResult must outlive the operation it records.
auto record(IoResult& result) {
  return [&result](asio::error_code error, std::size_t bytes) {
    result.error = error;
    result.bytes = bytes;
  };
}

// Runs every ready handler; pending pipe operations keep the context busy, so run() would wait.
void settle(asio::io_context& io) {
  // restart is needed because poll leaves the context stopped once it runs out of ready work.
  // Looping until poll runs nothing lets handlers queued by other handlers run too.
  io.restart();
  while (io.poll() > 0) {
  }
}

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // The byte value wraps modulo 256, so every position in a long buffer is checked against a
  // varying value.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return bytes;
}

TEST(DuplexPipe, HoldsAtMost64KiBEachWayAndAWriterWaitsForRoom) {
  asio::io_context io;
  auto [a, b] = DuplexPipe::create(io.get_executor());
  const auto data = pattern(100'000, 1);

  IoResult first;
  // A write_some of 100000 bytes takes only the 65536 that fit in the direction's buffer.
  a.async_write_some(asio::buffer(data), record(first));
  settle(io);
  ASSERT_EQ(first.error, asio::error_code());
  EXPECT_EQ(first.bytes, 65536u);

  IoResult second;
  a.async_write_some(asio::buffer(data.data() + first.bytes, data.size() - first.bytes),
                     record(second));
  settle(io);
  EXPECT_FALSE(second.error.has_value()) << "the direction is full";

  // The other direction is independent.
  IoResult reverse;
  b.async_write_some(asio::buffer(data.data(), 10), record(reverse));
  settle(io);
  EXPECT_EQ(reverse.bytes, 10u);

  std::vector<std::uint8_t> got(data.size());
  IoResult read;
  // Reading all 100000 bytes drains the buffer, so the pending second write resumes and delivers
  // the remaining 100000 - 65536 = 34464 bytes.
  asio::async_read(b, asio::buffer(got), record(read));
  settle(io);
  ASSERT_EQ(read.error, asio::error_code());
  EXPECT_EQ(second.bytes, data.size() - 65536u);
  EXPECT_EQ(got, data);
}

TEST(DuplexPipe, ReaderDrainsThenSeesEndOfFileAndWritesToAGoneEndFail) {
  asio::io_context io;
  auto pipe = DuplexPipe::create(io.get_executor());
  auto b = std::move(pipe.second);
  // Wrapped in an optional so the end can be destroyed partway through the test.
  std::optional<PipeEnd> a(std::move(pipe.first));

  IoResult pending_read;
  std::array<char, 16> buffer{};
  // A read on an empty direction stays pending rather than completing with zero bytes.
  b.async_read_some(asio::buffer(buffer), record(pending_read));
  settle(io);
  ASSERT_FALSE(pending_read.error.has_value());

  const std::string hello = "hello";
  IoResult written;
  asio::async_write(*a, asio::buffer(hello), record(written));
  settle(io);
  // The write hands its 5 bytes straight to the pending read.
  EXPECT_EQ(pending_read.bytes, 5u);
  asio::async_write(*a, asio::buffer(hello), record(written));
  settle(io);
  // With nobody reading, the second "hello" stays buffered; destroying the writing end must not
  // discard it.
  a.reset();

  std::string rest(16, '\0');
  IoResult drained;
  asio::async_read(b, asio::buffer(rest), record(drained));
  settle(io);
  // async_read asks for 16 bytes, gets the 5 still buffered and then end-of-file, so the error is
  // eof with bytes at 5.
  EXPECT_EQ(drained.error, asio::error::eof);
  EXPECT_EQ(rest.substr(0, drained.bytes), "hello");

  IoResult after_eof;
  b.async_read_some(asio::buffer(buffer), record(after_eof));
  IoResult broken;
  // A write to an end whose peer is gone fails with broken_pipe instead of waiting.
  b.async_write_some(asio::buffer(hello), record(broken));
  settle(io);
  EXPECT_EQ(after_eof.error, asio::error::eof);
  EXPECT_EQ(after_eof.bytes, 0u);
  EXPECT_EQ(broken.error, asio::error::broken_pipe);
}

TEST(DuplexPipe, ClosingAnEndWakesEveryPendingOperation) {
  asio::io_context io;
  // A 4-byte capacity makes one 8-byte write fill the direction and leaves the next write waiting.
  auto [a, b] = DuplexPipe::create(io.get_executor(), 4);
  const std::string eight = "12345678";
  std::array<char, 4> buffer{};

  IoResult a_read, b_read, a_write_fills, a_write_waits;
  a.async_read_some(asio::buffer(buffer), record(a_read));
  a.async_write_some(asio::buffer(eight), record(a_write_fills));
  settle(io);
  ASSERT_EQ(a_write_fills.bytes, 4u);
  a.async_write_some(asio::buffer(eight), record(a_write_waits));
  settle(io);
  ASSERT_FALSE(a_write_waits.error.has_value());

  b.close();
  b.async_read_some(asio::buffer(buffer), record(b_read));
  settle(io);
  EXPECT_EQ(a_read.error, asio::error::eof) << "the peer's writing side is gone";
  EXPECT_EQ(a_write_waits.error, asio::error::broken_pipe);
  EXPECT_EQ(b_read.error, asio::error::operation_aborted) << "reading a closed end";
}

TEST(DuplexPipe, SplitEndClosesOnlyWhenBothHalvesAreGone) {
  asio::io_context io;
  auto [client, session] = DuplexPipe::create(io.get_executor());
  // split consumes the end. The halves are held in an optional so that the read half can be
  // destroyed first while the write half lives on.
  auto halves = std::make_optional(std::move(session).split());
  std::optional<PipeWriteHalf> writer(std::move(halves->second));
  halves.reset();  // the read half goes first

  const std::string text = "frame";
  IoResult written;
  asio::async_write(*writer, asio::buffer(text), record(written));
  settle(io);
  ASSERT_EQ(written.error, asio::error_code()) << "the end is still there";

  std::string got(5, '\0');
  IoResult read;
  asio::async_read(client, asio::buffer(got), record(read));
  settle(io);
  EXPECT_EQ(got, text);

  // Destroying the last half closes the end, so the peer's read ends with eof.
  writer.reset();
  IoResult eof;
  asio::async_read(client, asio::buffer(got), record(eof));
  settle(io);
  EXPECT_EQ(eof.error, asio::error::eof);
}

// Echoes until any read error, eof included, and then ends, which releases the end.
asio::awaitable<void> echo(PipeEnd end) {
  std::array<std::uint8_t, 1000> buffer{};
  for (;;) {
    auto [error, n] = co_await end.async_read_some(
        asio::buffer(buffer), asio::experimental::as_tuple(asio::use_awaitable));
    if (error) co_return;
    co_await asio::async_write(end, asio::buffer(buffer.data(), n), asio::use_awaitable);
  }
}

// The end is split so that writing and reading run at the same time. Written bytes come back
// through the echo while the client is still writing, so a client that wrote 3 MB before reading
// would leave both 64 KiB directions full and neither side could move.
asio::awaitable<void> send_and_collect(
    PipeEnd end, std::vector<std::uint8_t> data,
    std::shared_ptr<std::promise<std::vector<std::uint8_t>>> out) {
  auto [reader, writer] = std::move(end).split();
  // The coroutine lambda takes its arguments by value, so the writer half and the bytes live in
  // its own frame after send_and_collect moves on.
  auto writing = [](PipeWriteHalf w, std::vector<std::uint8_t> bytes) -> asio::awaitable<void> {
    co_await asio::async_write(w, asio::buffer(bytes), asio::use_awaitable);
  };
  spawn(co_await asio::this_coro::executor, writing(std::move(writer), data), "writer");
  std::vector<std::uint8_t> got(data.size());
  co_await asio::async_read(reader, asio::buffer(got), asio::use_awaitable);
  out->set_value(std::move(got));
}

TEST(DuplexPipe, CarriesMegabytesBothWaysAcrossStrandsAndThreads) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.has_value());
  auto executor = (*runtime)->executor();
  auto [a, b] = DuplexPipe::create(executor);
  const auto data = pattern(3'000'000, 7);
  auto out = std::make_shared<std::promise<std::vector<std::uint8_t>>>();
  auto result = out->get_future();
  // Each side runs on its own strand of the runtime's executor, so the pipe is used from several
  // threads.
  spawn(asio::make_strand(executor), echo(std::move(b)), "echo");
  spawn(asio::make_strand(executor), send_and_collect(std::move(a), data, out), "client");
  // The 30-second wait turns a deadlock into a failure rather than a hang.
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both 3 MB vectors.
  EXPECT_TRUE(result.get() == data);
}

}  // namespace
}  // namespace hollesmirn::core::platform
