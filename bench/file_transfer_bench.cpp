// A 100 MiB file through the whole file channel over loopback TCP, in each direction: the
// session core on a real connection to a multiplexer peer (here, on its own thread), the
// file channel task and the upload sender of the desktop program, the file on disk.
//   Download  the peer offers the file and sends it in 64 KiB chunks; timed from the offer to
//             the file saved (hash checked) in the downloads folder
//   Upload    the sender thread hashes, offers and sends a file on disk; timed from the start
//             until the peer has read the last chunk and the completion
// bytes/s counts file bytes; minflt is the process's minor page faults per transfer (the
// file's own buffer alone takes 25,600 of 4 KiB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <asio/strand.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../client/core/tests/session_test_peer.hpp"
#include "core/platform/runtime.hpp"
#include "core/session/multiplex_connection.hpp"
#include "core/session/session_core.hpp"
#include "core/wire/file_msg.hpp"
#include "native/transfer/file_channel_task.hpp"
#include "native/transfer/sha256.hpp"
#include "native/transfer/upload_sender.hpp"

namespace {

namespace core = hollesmirn::core;
namespace native = hollesmirn::native;
namespace platform = hollesmirn::core::platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kFileBytes = 100 * 1024 * 1024;
constexpr std::size_t kChunkBytes = 64 * 1024;

std::vector<std::uint8_t> file_content() {
  std::vector<std::uint8_t> bytes(kFileBytes);
  std::mt19937_64 rng(41);
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const std::uint64_t v = rng();
    std::memcpy(bytes.data() + at, &v, 8);
  }
  return bytes;
}

const std::vector<std::uint8_t>& content() {
  static const std::vector<std::uint8_t> bytes = file_content();
  return bytes;
}

// One channel-4 frame as the peer writes it.
session_test::Bytes file_frame(const core::wire::FileMsg& message) {
  const std::vector<std::uint8_t> text = core::wire::encode_file_msg(message);
  return session_test::frame_bytes(
      4, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// The peer's side of a download, framed once: the offer, every chunk and the completion.
const std::vector<session_test::Bytes>& download_frames() {
  static const std::vector<session_test::Bytes> frames = [] {
    std::vector<session_test::Bytes> out;
    const auto& bytes = content();
    out.push_back(file_frame(core::wire::FileMsg{core::wire::FileMsg::OfferDownload{
        "dl-1", "big.bin", bytes.size(), native::hex_digest(native::sha256_of(bytes))}}));
    std::uint32_t seq = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes, ++seq) {
      const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
      const auto last =
          first + static_cast<std::ptrdiff_t>(std::min(kChunkBytes, bytes.size() - at));
      out.push_back(file_frame(core::wire::FileMsg{
          core::wire::FileMsg::Chunk{"dl-1", seq, std::vector<std::uint8_t>(first, last)}}));
    }
    out.push_back(
        file_frame(core::wire::FileMsg{core::wire::FileMsg::Complete{"dl-1", true, std::nullopt}}));
    return out;
  }();
  return frames;
}

asio::awaitable<void> run_core(core::session::ConnectParams params,
                               core::session::ShovelChannels channels) {
  auto connection = co_await core::session::connect_multiplex(std::move(params));
  if (!connection) co_return;
  auto pipe = platform::DuplexPipe::create(asio::make_strand(co_await asio::this_coro::executor));
  (void)co_await core::session::run_shovel(std::move(connection->transport), std::move(pipe.second),
                                           0, std::move(channels));
}

// One session: the runtime, the core connected to the peer, the file channel's queues and
// the file channel task, a private downloads folder.
struct FileSession {
  std::shared_ptr<platform::Runtime> runtime = *platform::Runtime::create();
  session_test::Peer peer;
  std::shared_ptr<native::TransferState> state = std::make_shared<native::TransferState>();
  fs::path folder;
  native::TransferContext context;
  platform::TaskLatch core_done;
  platform::TaskLatch task_done;

  FileSession() {
    char name[] = "/tmp/file-transfer-bench-XXXXXX";
    folder = mkdtemp(name);
    state->downloads_dir = folder / "downloads";
    auto [out_tx, out_rx] = core::session::ByteQueue::bounded(32);
    auto [in_tx, in_rx] = core::session::ByteQueue::bounded(32);
    core::session::ShovelChannels channels;
    channels.file =
        core::session::ChannelPair<core::session::ByteBuffer>{std::move(out_rx), std::move(in_tx)};
    core::wire::Abilities abilities;
    abilities.file_download = true;
    abilities.file_upload = true;
    context = native::TransferContext{state, out_tx, abilities};
    core_done = platform::spawn_with_latch(
        runtime->executor(),
        run_core(core::session::ConnectParams{peer.address(), "sid", "cap", false},
                 std::move(channels)),
        "bench core");
    task_done = platform::spawn_with_latch(
        runtime->executor(),
        native::file_channel_task(state, std::move(out_tx), abilities, std::move(in_rx)),
        "bench file channel");
    peer.accept();
    (void)peer.read_frame();  // Hello
    peer.send_frame(0, session_test::kWelcome);
  }

  ~FileSession() {
    context.outbound = {};
    peer.close();
    (void)core_done.wait_blocking(5000ms);
    (void)task_done.wait_blocking(5000ms);
    runtime->stop();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // The first row's status once it is no longer live (or after `limit`).
  native::TransferStatus::Kind wait_for_row(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(state->mutex);
        if (!state->rows.empty() && !state->rows.front().status.is_live()) {
          return state->rows.front().status.kind;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
    return native::TransferStatus::Kind::Streaming;
  }
};

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void Download(benchmark::State& state) {
  const auto& frames = download_frames();
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FileSession session;
    // The client's replies (an accept, then an ack for each chunk) are read and dropped.
    std::thread drain([&session] {
      while (session.peer.read_frame()) {
      }
    });
    const long faults_before = minor_faults();
    state.ResumeTiming();
    for (const session_test::Bytes& frame : frames) session.peer.send(frame);
    const auto outcome = session.wait_for_row(60s);
    state.PauseTiming();
    faults += minor_faults() - faults_before;
    session.peer.shutdown();
    drain.join();
    if (outcome != native::TransferStatus::Kind::Done) {
      state.SkipWithError("the download was not saved");
      return;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["minflt"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}
BENCHMARK(Download)->Unit(benchmark::kMillisecond)->UseRealTime();

void Upload(benchmark::State& state) {
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FileSession session;
    const fs::path path = session.folder / "upload.bin";
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(content().data()),
                static_cast<std::streamsize>(content().size()));
    }
    const long faults_before = minor_faults();
    state.ResumeTiming();
    native::start_upload(session.context, path);
    // The tag comes first, so the completion is found without decoding every chunk.
    bool completed = false;
    while (auto frame = session.peer.read_frame_on(4)) {
      if (frame->payload.starts_with(R"({"kind":"complete")")) {
        completed = frame->payload.find(R"("success":true)") != std::string::npos;
        break;
      }
    }
    state.PauseTiming();
    faults += minor_faults() - faults_before;
    if (!completed) {
      state.SkipWithError("the upload did not complete");
      return;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["minflt"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}
BENCHMARK(Upload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
