/*
 * Integration tests for the session core, the shovel that moves frames between a multiplex
 * connection and local ends: the RFB pipe and the clipboard, file, printer and audio queues.
 * CoreRun connects to a scripted peer, answers the hello with a welcome and hands the test the
 * client end of the RFB pipe. The test then drives frames from either side and checks routing,
 * counters, log lines and when the core ends. A clipboard frame sent last often serves as a
 * barrier, because frames are handled in order.
 */
#include <gtest/gtest.h>

#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <future>
#include <thread>

#include "base/log/log_sink.hpp"
#include "core/platform/runtime.hpp"
#include "core/session/multiplex_connection.hpp"
#include "core/session/session_core.hpp"
#include "session_test_peer.hpp"

namespace hollesmirn::core::session {
namespace {

using namespace std::chrono_literals;

// The pipe end is handed over only after the connect succeeds, so CoreRun::start must answer the
// hello before it waits on the future; a failed connect throws out of the task.
asio::awaitable<void> connect_and_run(ConnectParams params, ShovelChannels channels,
                                      std::uint64_t keepalive,
                                      std::shared_ptr<std::promise<platform::PipeEnd>> ready) {
  auto connection = co_await connect_multiplex(std::move(params));
  if (!connection) throw std::runtime_error(connection.error().display());
  auto pipe = platform::DuplexPipe::create(asio::make_strand(co_await asio::this_coro::executor));
  ready->set_value(std::move(pipe.first));
  auto ended = co_await run_shovel(std::move(connection->transport), std::move(pipe.second),
                                   keepalive, std::move(channels));
  EXPECT_TRUE(ended.has_value());
}

// Takes raw pointers, so the end and the bytes must outlive the write; callers wait on its future
// before either goes out of scope.
asio::awaitable<void> write_all(platform::PipeEnd* end, const std::vector<std::uint8_t>* bytes) {
  co_await asio::async_write(*end, asio::buffer(*bytes), asio::use_awaitable);
}

// A running core over a hand-driven peer.
struct CoreRun {
  // Declared first so it is destroyed last, after the pipe end made on a strand of its executor.
  std::shared_ptr<platform::Runtime> runtime = *platform::Runtime::create();
  session_test::Peer peer;
  std::shared_ptr<TrafficCounters> counters = std::make_shared<TrafficCounters>();
  std::optional<platform::PipeEnd> client_end;
  platform::TaskLatch core_done;

  void start(ShovelChannels channels, std::uint64_t keepalive = 0) {
    channels.counters = counters;
    auto ready = std::make_shared<std::promise<platform::PipeEnd>>();
    auto end = ready->get_future();
    // The latch is set when the core task finishes, which is how the tests see whether the session
    // has ended.
    core_done = platform::spawn_with_latch(
        runtime->executor(),
        connect_and_run(ConnectParams{peer.address(), "sid", "cap", false}, std::move(channels),
                        keepalive, ready),
        "test core");
    peer.accept();
    auto hello = peer.read_frame();
    ASSERT_TRUE(hello);
    peer.send_frame(0, session_test::kWelcome);
    client_end.emplace(end.get());
  }

  // Dropping the client end and closing the peer each end the core, as a test below shows; the
  // wait is bounded at 2 s before the runtime stops.
  ~CoreRun() {
    client_end.reset();
    peer.close();
    (void)core_done.wait_blocking(2000ms);
    runtime->stop();
  }
};

TEST(SessionCore, RfbUplinkCutsPipeWritesIntoFramesOfAtMost32KiB) {
  CoreRun run;
  run.start({});
  // 100000 bytes need at least four frames, since three frames of 32768 hold only 98304.
  const std::vector<std::uint8_t> bytes(100000, 0x5A);
  auto written = asio::co_spawn(run.runtime->executor(), write_all(&*run.client_end, &bytes),
                                asio::use_future);
  std::size_t total = 0;
  std::size_t frames = 0;
  while (total < bytes.size()) {
    auto frame = run.peer.read_frame_on(1);
    ASSERT_TRUE(frame);
    EXPECT_LE(frame->payload.size(), 32768u);
    total += frame->payload.size();
    ++frames;
  }
  written.get();
  EXPECT_EQ(total, bytes.size());
  EXPECT_GE(frames, 4u);
  EXPECT_EQ(run.counters->rfb_out_frames, frames);
  // The counted bytes add a 6-byte header per frame to the payload.
  EXPECT_EQ(run.counters->rfb_out_bytes, bytes.size() + 6 * frames);
}

TEST(SessionCore, DemultiplexerRoutesEachChannelByItsRule) {
  log::CaptureSink capture;
  CoreRun run;
  auto [clip_out_tx, clip_out_rx] = ByteQueue::bounded(32);
  auto [clip_in_tx, clip_in_rx] = ByteQueue::bounded(32);
  auto [file_out_tx, file_out_rx] = ByteQueue::bounded(32);
  auto [file_in_tx, file_in_rx] = ByteQueue::bounded(32);
  auto [printer_out_tx, printer_out_rx] = PrinterQueue::bounded(32);
  auto [printer_in_tx, printer_in_rx] = PrinterQueue::bounded(32);
  auto [file_reply_tx, file_reply_rx] = ByteQueue::bounded(32);
  // Replacing the receiver drops it, so inbound file frames find no handler.
  file_in_rx = ByteQueue::Receiver();  // the file service is gone
  ShovelChannels channels;
  channels.clipboard = ChannelPair<ByteBuffer>{std::move(clip_out_rx), std::move(clip_in_tx)};
  channels.file = ChannelPair<ByteBuffer>{std::move(file_out_rx), std::move(file_in_tx)};
  channels.file_replies = std::move(file_reply_rx);
  channels.printer =
      ChannelPair<wire::PrinterFrame>{std::move(printer_out_rx), std::move(printer_in_tx)};
  run.start(std::move(channels));

  // Channel 4 is file, 2 printer and 3 clipboard; the frame on 7 must not disturb the rest, and
  // the clipboard frame goes last so its arrival shows the earlier three were handled.
  run.peer.send_frame(4, "0123456789");
  run.peer.send_frame(2, "{}");
  run.peer.send_frame(7, "nobody");
  run.peer.send_frame(3, "copied");
  auto received = clip_in_rx.receive_blocking(2000ms);
  ASSERT_TRUE(received);
  EXPECT_EQ(std::string(received->begin(), received->end()), "copied");
  // The file frame is counted even though its handler is gone: 10 payload bytes plus the 6-byte
  // header give 16.
  EXPECT_EQ(run.counters->file_down_bytes, 16u);
  EXPECT_EQ(run.counters->file_down_frames, 1u);
  EXPECT_EQ(capture.with_message("file handler dropped; ignoring file frame").size(), 1u);
  const auto malformed = capture.with_message("ignoring malformed printer frame");
  ASSERT_EQ(malformed.size(), 1u);
  EXPECT_EQ(malformed[0].level, log::Level::Warn);
  // The "{}" printer frame is logged as malformed and never reaches the printer queue.
  EXPECT_TRUE(printer_in_rx.try_receive().error() == platform::ReceiveError::Empty);

  // Outbound: what a service queues leaves on its channel.
  const ByteBuffer up{'u', 'p'};
  ASSERT_TRUE(file_out_tx.try_send(up));
  auto frame = run.peer.read_frame_on(4);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, "up");
  // 2 payload bytes plus 6 header bytes.
  EXPECT_EQ(run.counters->file_up_bytes, 8u);
  // The file service's answers leave on the file channel too, through their own uplink.
  const ByteBuffer answer{'o', 'k'};
  ASSERT_TRUE(file_reply_tx.try_send(answer));
  frame = run.peer.read_frame_on(4);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, "ok");
  // Service writes and replies share the file counters, hence two frames.
  EXPECT_EQ(run.counters->file_up_frames, 2u);
  EXPECT_FALSE(run.core_done.is_set());
}

TEST(SessionCore, AMalformedPrinterFrameForAGonePrintingTaskIsOnlyDropped) {
  log::CaptureSink capture;
  CoreRun run;
  auto [clip_out_tx, clip_out_rx] = ByteQueue::bounded(32);
  auto [clip_in_tx, clip_in_rx] = ByteQueue::bounded(32);
  auto [printer_out_tx, printer_out_rx] = PrinterQueue::bounded(32);
  auto [printer_in_tx, printer_in_rx] = PrinterQueue::bounded(32);
  printer_in_rx = PrinterQueue::Receiver();  // the printing task is gone
  ShovelChannels channels;
  channels.clipboard = ChannelPair<ByteBuffer>{std::move(clip_out_rx), std::move(clip_in_tx)};
  channels.printer =
      ChannelPair<wire::PrinterFrame>{std::move(printer_out_rx), std::move(printer_in_tx)};
  run.start(std::move(channels));

  run.peer.send_frame(2, "{}");
  run.peer.send_frame(2, R"({"op":"job-accepted","job_id":"j1"})");
  run.peer.send_frame(3, "after");  // frames are handled in order: this one comes last
  ASSERT_TRUE(clip_in_rx.receive_blocking(2000ms));
  // With the printer handler gone, neither frame draws a malformed warning: both are logged as
  // dropped at Debug level, so the handler check comes before the payload is parsed.
  EXPECT_TRUE(capture.with_message("ignoring malformed printer frame").empty());
  const auto dropped = capture.with_message("printer handler dropped; ignoring printer frame");
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].level, log::Level::Debug);
}

TEST(SessionCore, PrinterUplinkDropsAFrameThatFailsValidationAndSendsTheNext) {
  log::CaptureSink capture;
  CoreRun run;
  auto [printer_out_tx, printer_out_rx] = PrinterQueue::bounded(32);
  auto [printer_in_tx, printer_in_rx] = PrinterQueue::bounded(32);
  ShovelChannels channels;
  channels.printer =
      ChannelPair<wire::PrinterFrame>{std::move(printer_out_rx), std::move(printer_in_tx)};
  run.start(std::move(channels));

  // A job request that validation rejects for its mime type; it is queued first so that the valid
  // frame behind it shows the uplink carried on.
  wire::PrinterFrame::JobRequest unsupported;
  unsupported.job_id = "j1";
  unsupported.printer_id = "p";
  unsupported.mime_type = "text/plain";
  ASSERT_TRUE(printer_out_tx.try_send(wire::PrinterFrame{unsupported}));
  ASSERT_TRUE(printer_out_tx.try_send(wire::PrinterFrame{wire::PrinterFrame::JobAccepted{"j2"}}));

  // Only the valid frame leaves, so the rejected one was dropped and the uplink went on.
  auto frame = run.peer.read_frame_on(2);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, R"({"op":"job-accepted","job_id":"j2"})");
  const auto rejected = capture.with_message("printer frame rejected before send");
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].level, log::Level::Warn);
  ASSERT_NE(rejected[0].field("error"), nullptr);
  // The error is the rendered string, quotes included, with the validation's message nested
  // inside.
  EXPECT_EQ(*rejected[0].field("error"),
            "\"printer rejected: printer: job requests unsupported mime\"");
  EXPECT_FALSE(run.core_done.is_set());
}

TEST(SessionCore, AudioIsDroppedWhenItsQueueIsFullAndNeverHoldsTheConnection) {
  const std::string megabyte(1024 * 1024, '7');
  // Case one overfills a 64-entry queue by one frame; case two sends three 1 MiB frames and a
  // small one into the session's audio queue, whose byte bound drops two of the four.
  const struct {
    const char* name;
    bool session_queue;  // the session's own, bounded in bytes too; else 64 entries only
    std::vector<std::string> payloads;
    std::uint64_t dropped;
  } cases[] = {
      {"64 entries", false, std::vector<std::string>(65, "0123456789"), 1},
      {"two whole megabytes fill the byte bound", true, {megabyte, megabyte, megabyte, "small"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRun run;
    auto [audio_tx, audio_rx] = c.session_queue ? make_audio_queue() : ByteQueue::bounded(64);
    auto [clip_out_tx, clip_out_rx] = ByteQueue::bounded(32);
    auto [clip_in_tx, clip_in_rx] = ByteQueue::bounded(32);
    ShovelChannels channels;
    channels.audio = std::move(audio_tx);
    channels.clipboard = ChannelPair<ByteBuffer>{std::move(clip_out_rx), std::move(clip_in_tx)};
    run.start(std::move(channels));
    std::uint64_t wire_bytes = 0;
    for (const std::string& payload : c.payloads) {
      run.peer.send_frame(8, payload);
      wire_bytes += payload.size() + 6;
    }
    run.peer.send_frame(3, "after");
    // The clipboard frame sent last proves every audio frame was handled, since frames are handled
    // in order.
    ASSERT_TRUE(clip_in_rx.receive_blocking(2000ms));
    // Every frame received is counted, dropped or not, and its bytes include the 6-byte header.
    EXPECT_EQ(run.counters->audio_frames, c.payloads.size());
    EXPECT_EQ(run.counters->audio_bytes, wire_bytes);
    EXPECT_EQ(run.counters->audio_dropped, c.dropped);
  }
}

TEST(SessionCore, AFrameOverTheSizeLimitIsLoggedWithItsChannelBeforeTheEnd) {
  log::CaptureSink capture;
  CoreRun run;
  run.start({});
  run.peer.send({1, 9, 0x01, 0x00, 0x00, 0x01});  // 16 MiB + 1 on the chat channel
  // Only the six header bytes are sent, so the core must end the session from the declared length
  // alone, before any payload arrives.
  EXPECT_TRUE(run.core_done.wait_blocking(2000ms));
  const auto lines =
      capture.with_message("multiplexer frame over the size limit; ending the session");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Warn);
  EXPECT_EQ(*lines[0].field("channel"), "9");
  // 16777217 is 16 × 1024 × 1024 + 1, the length the header declares.
  EXPECT_EQ(*lines[0].field("length"), "16777217");
}

TEST(SessionCore, EndsWhenTheRfbClientLeavesOrTheServerCloses) {
  {
    CoreRun run;
    run.start({});
    // Dropping the client's pipe end is the RFB client leaving.
    run.client_end.reset();
    EXPECT_TRUE(run.core_done.wait_blocking(2000ms));
    // A failed read on channel 1 shows that the core closed the connection as it ended.
    EXPECT_FALSE(run.peer.read_frame_on(1));  // the connection is closed too
  }
  {
    CoreRun run;
    run.start({});
    run.peer.close();
    EXPECT_TRUE(run.core_done.wait_blocking(2000ms));
  }
}

TEST(SessionCore, WithoutKeepAliveItRunsUntilItsOwnerStopsIt) {
  CoreRun run;
  platform::TaskLatch stop;
  ShovelChannels channels;
  // With keepalive 0 no pings are sent, so only this latch ends the core; the 300 ms wait checks
  // that the core keeps running until then.
  channels.stop_request = stop;
  run.start(std::move(channels), 0);
  EXPECT_FALSE(run.core_done.wait_blocking(300ms));
  stop.set();
  EXPECT_TRUE(run.core_done.wait_blocking(2000ms));
  EXPECT_FALSE(run.peer.read_frame());  // no ping was ever sent; the connection closed
}

TEST(SessionCore, AWorkspaceSilentForThreePeriodsIsNotRespondingUntilAnyFrameArrives) {
  log::CaptureSink capture;
  CoreRun run;
  // Keepalive 1 sets the ping period; each read on channel 0 waits for one ping, so the reads pace
  // the test by ticks.
  run.start({}, 1);
  const auto silent = [&] { return run.counters->workspace_silent(TrafficCounters::Clock::now()); };
  // Pings 1 and 2 go unanswered; the limit is three periods.
  ASSERT_TRUE(run.peer.read_frame_on(0));
  ASSERT_TRUE(run.peer.read_frame_on(0));
  EXPECT_FALSE(silent());
  // The fourth ping's tick comes three periods after the last frame from the workspace.
  ASSERT_TRUE(run.peer.read_frame_on(0));
  ASSERT_TRUE(run.peer.read_frame_on(0));
  // The welcome is the last frame from the workspace, and by the fourth tick it is three periods
  // old.
  EXPECT_TRUE(silent());
  const auto warned = capture.with_message("workspace not responding");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, log::Level::Warn);
  EXPECT_FALSE(run.core_done.is_set()) << "a silence does not end the session";

  // Any frame is an answer, not only a Pong.
  run.peer.send_frame(7, "still here");
  // The frame is handled asynchronously, so poll for up to 100 × 10 ms for the silence to clear.
  for (int i = 0; i < 100 && silent(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(silent());
  // Waiting for one more tick gives the core its next check before the log lines are counted.
  ASSERT_TRUE(run.peer.read_frame_on(0));  // the next tick has passed
  EXPECT_EQ(capture.with_message("workspace answering again").size(), 1u);
  EXPECT_EQ(capture.with_message("workspace not responding").size(), 1u) << "said once";
}

}  // namespace
}  // namespace hollesmirn::core::session
