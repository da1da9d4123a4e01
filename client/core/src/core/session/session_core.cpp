/*
 * Moves bytes between one multiplexed connection and the local RFB pipe plus the side-channel
 * queues. One CoreShared per run holds the stream, a writer lock that lets control and RFB frames
 * go first, the pending-ping table and the traffic counters. Each uplink task reads a local source
 * and writes whole frames through send_frame, and one demultiplexer reads frames and routes each
 * by channel role. run_shovel spawns every task on the stream's executor, each with its own
 * cancellation signal; when the RFB uplink, demultiplexer or keep-alive ends, the runner cancels
 * every task and closes the stream and pipe.
 */
#include "core/session/session_core.hpp"

// Sections: shared state and frame sending; the uplinks; the demultiplexer; the keep-alive;
// starting and ending the core.

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/system_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <chrono>

#include "base/log/log.hpp"
#include "core/platform/async_mutex.hpp"
#include "core/platform/runtime.hpp"
#include "core/session/control_channel.hpp"
#include "core/session/pending_pings.hpp"
#include "core/util/log_targets.hpp"
#include "vnc_multiplex/mux_channel.hpp"
#include "vnc_multiplex/mux_stream.hpp"

namespace hollesmirn::core::session {

namespace {

using vnc_multiplex::MuxChannel;
using vnc_multiplex::MuxFrame;
// A failed async operation becomes an error_code in the result tuple instead of an exception, so
// each loop below checks ec and leaves quietly.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);
// Largest RFB chunk read from the pipe at once; a read of n bytes becomes one frame with an n-byte
// payload.
constexpr std::size_t kRfbUplinkBuffer = 32768;
// Bytes each frame adds on the wire, counted with the payload: a 100-byte RFB read adds 106 to
// rfb_out_bytes.
constexpr std::uint64_t kFrameHeader = 6;

// ---- shared state and frame sending -------------------------------------------------------------

template <typename Stream>
struct CoreShared {
  // Holds the stream by shared pointer, so any task still holding the core keeps the stream alive
  // after the runner returns.
  CoreShared(std::shared_ptr<Stream> s, std::shared_ptr<TrafficCounters> c)
      : stream(std::move(s)), counters(std::move(c)) {}

  std::shared_ptr<Stream> stream;
  platform::AsyncMutex writer;  // one whole frame per holder, FIFO
  // Guards pings, which the keep-alive records into and the demultiplexer takes from.
  platform::AsyncMutex pings_lock;
  PendingPings pings;
  std::shared_ptr<TrafficCounters> counters;
  std::shared_ptr<asio::ssl::context> tls_config;  // outlives the stream using it
  // True from the first silence warning until the next frame arrives; exchange on it makes the
  // warning and the recovery line each print once per silence.
  std::atomic<bool> silence_reported{false};

  // Adds to the counter chosen by member pointer, as in count(&TrafficCounters::rfb_out_frames,
  // 1); does nothing when the session was given no counters.
  void count(std::atomic<std::uint64_t> TrafficCounters::*field, std::uint64_t amount) {
    if (counters) (*counters).*field += amount;
  }
};

// Keep-alive, RFB and input frames overtake the side channels' queued frames, so a key press
// never waits behind megabytes of file chunks; within each class the order is kept.
platform::LockOrder writer_order(MuxChannel channel) {
  // Control carries the keep-alive pings; every other channel (printer, clipboard, file, chat)
  // waits its turn.
  const bool interactive = channel == MuxChannel::Control || channel == MuxChannel::Rfb;
  return interactive ? platform::LockOrder::Ahead : platform::LockOrder::InTurn;
}

// Writes one frame under the writer lock; false when the write failed.
template <typename Stream>
asio::awaitable<bool> send_frame(CoreShared<Stream>& core, MuxChannel channel, ByteBuffer payload) {
  // The guard is held across the whole write, so frames from two tasks never interleave on the
  // stream.
  auto guard = co_await core.writer.lock(writer_order(channel));
  MuxFrame frame{std::move(payload), vnc_multiplex::kMuxVersion,
                 vnc_multiplex::channel_number(channel)};
  auto written = co_await vnc_multiplex::write_mux_frame(*core.stream, std::move(frame));
  // The write error itself is dropped; callers only learn that they must stop.
  co_return written.has_value();
}

// Waits until cancelled.
asio::awaitable<void> idle_until_cancelled() {
  // A timer set to the far future: only cancellation ends the wait, and as_tuple turns that end
  // into an error code rather than a throw.
  asio::steady_timer forever(co_await asio::this_coro::executor,
                             asio::steady_timer::time_point::max());
  co_await forever.async_wait(kAsTuple);
}

// ---- the uplinks --------------------------------------------------------------------------------

template <typename Stream>
asio::awaitable<void> rfb_uplink_task(std::shared_ptr<CoreShared<Stream>> core,
                                      std::shared_ptr<platform::PipeEnd> pipe) {
  // Allocated once and reused; each frame copies just the n bytes read.
  std::vector<std::uint8_t> buffer(kRfbUplinkBuffer);
  for (;;) {
    auto [ec, n] = co_await pipe->async_read_some(asio::buffer(buffer), kAsTuple);
    // An error or a zero-length read ends the uplink, which, being watched, ends the whole core.
    if (ec || n == 0) co_return;
    // Counted before the send, so a frame whose write fails is still counted.
    core->count(&TrafficCounters::rfb_out_bytes, n + kFrameHeader);
    core->count(&TrafficCounters::rfb_out_frames, 1);
    ByteBuffer payload(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    if (!co_await send_frame(*core, MuxChannel::Rfb, std::move(payload))) co_return;
  }
}

// Forwards an optional queue of byte payloads onto one channel. When the queue is absent or
// closes, the task idles until cancelled instead of ending, as it is not one of the watched tasks;
// a failed write ends it at once.
template <typename Stream>
asio::awaitable<void> byte_uplink_task(std::shared_ptr<CoreShared<Stream>> core,
                                       std::optional<ByteQueue::Receiver> outbound,
                                       MuxChannel channel) {
  if (outbound) {
    for (;;) {
      auto [ec, item] = co_await outbound->async_receive(kAsTuple);
      // An error or an empty item means the sending side is gone, so the task falls through to
      // idling.
      if (ec || !item) break;
      // Only file-transfer uploads are counted; clipboard and chat payloads are not.
      if (channel == MuxChannel::FileTransfer) {
        core->count(&TrafficCounters::file_up_bytes, item->size() + kFrameHeader);
        core->count(&TrafficCounters::file_up_frames, 1);
      }
      if (!co_await send_frame(*core, channel, std::move(*item))) co_return;
    }
  }
  co_await idle_until_cancelled();
}

// Works like byte_uplink_task, but encodes each printer frame before sending it.
template <typename Stream>
asio::awaitable<void> printer_uplink_task(std::shared_ptr<CoreShared<Stream>> core,
                                          std::optional<PrinterQueue::Receiver> outbound) {
  if (outbound) {
    for (;;) {
      auto [ec, item] = co_await outbound->async_receive(kAsTuple);
      if (ec || !item) break;
      auto encoded = wire::encode_printer_frame(*item);
      // A frame that fails to encode is logged and skipped; later frames are still sent.
      if (!encoded) {
        log::warn(util::kSessionLogTarget, "printer frame rejected before send",
                  {{"error", encoded.error().display()}});
        continue;
      }
      ByteBuffer payload(encoded->begin(), encoded->end());
      if (!co_await send_frame(*core, MuxChannel::Printer, std::move(payload))) co_return;
    }
  }
  co_await idle_until_cancelled();
}

// ---- the demultiplexer --------------------------------------------------------------------------

struct Inbound {
  // Senders for inbound payloads, one per channel; an empty one means that channel's frames are
  // dropped without a log line.
  std::optional<PrinterQueue::Sender> printer;
  std::optional<ByteQueue::Sender> clipboard;
  std::optional<ByteQueue::Sender> file;
  std::optional<ByteQueue::Sender> chat;
  std::optional<ByteQueue::Sender> audio;
};

// Sends to a side queue, waiting for room; a closed queue drops the payload with a DEBUG line.
asio::awaitable<void> forward(std::optional<ByteQueue::Sender>& queue, ByteBuffer payload,
                              std::string_view closed_message) {
  // No queue for this channel: the payload is discarded without a log line.
  if (!queue) co_return;
  // Awaiting the send stalls the demultiplexer, and so every channel, until the side queue has
  // room.
  auto sent = co_await queue->send(std::move(payload));
  if (!sent) log::debug(util::kSessionLogTarget, closed_message);
}

// Matches a pong to the ping recorded under the same number and logs the round trip in
// microseconds; a number with no recorded ping logs nothing.
template <typename Stream>
asio::awaitable<void> match_pong(CoreShared<Stream>& core, std::uint64_t n) {
  auto guard = co_await core.pings_lock.lock();
  if (auto sent = core.pings.take(n)) {
    // A negative difference is clamped to zero before logging.
    const auto rtt =
        std::chrono::duration_cast<std::chrono::microseconds>(PendingPings::Clock::now() - *sent)
            .count();
    log::info(util::kSessionLogTarget, "RTT",
              {{"rtt_us", static_cast<std::uint64_t>(rtt < 0 ? 0 : rtt)}});
  }
}

// The one reader failure worth a line: a peer announcing a frame over the size limit ends the
// session, and nothing else would say why.
void log_oversized_frame(const vnc_multiplex::ConnectError& failure) {
  // Only Frame errors carrying PayloadTooLarge are logged; every other failure returns without a
  // line.
  const auto* frame = failure.get<vnc_multiplex::ConnectError::Frame>();
  if (frame == nullptr) return;
  const auto* too_large = frame->error.get<vnc_multiplex::MuxFrameError::PayloadTooLarge>();
  if (too_large == nullptr) return;
  log::warn(util::kSessionLogTarget, "multiplexer frame over the size limit; ending the session",
            {{"channel", static_cast<std::uint64_t>(too_large->channel)},
             {"length", too_large->length},
             {"max", vnc_multiplex::kMaxMuxPayload}});
}

// Any frame from the connection shows the workspace is there.
template <typename Stream>
void note_answer(CoreShared<Stream>& core) {
  // Without counters there is no silence tracking, so the recovery line cannot print either.
  if (!core.counters) return;
  core.counters->note_answer(TrafficCounters::Clock::now());
  // exchange(false) both clears the flag and tells whether a silence was reported, so the line
  // prints once per silence.
  if (core.silence_reported.exchange(false))
    log::info(util::kSessionLogTarget, "workspace answering again");
}

// Reads frames until a read fails, the stream ends or a pipe write fails, and routes each frame by
// its channel role. Each case is awaited before the next read, so payloads reach their handlers in
// arrival order.
template <typename Stream>
asio::awaitable<void> mux_demux_task(std::shared_ptr<CoreShared<Stream>> core,
                                     std::shared_ptr<platform::PipeEnd> pipe, Inbound inbound) {
  for (;;) {
    auto read = co_await vnc_multiplex::read_mux_frame(*core->stream);
    // A failed read logs only the oversized-frame case; the next line ends the task on any failure
    // and on an empty optional, the end of the stream.
    if (!read) log_oversized_frame(read.error());
    if (!read || !*read) co_return;
    // Called before the role lookup, so frames on channels without a role still count as an
    // answer.
    note_answer(*core);
    MuxFrame& frame = **read;
    // Payload plus the 6-byte header: a 1000-byte audio payload counts 1006.
    const std::uint64_t wire_size = frame.payload.size() + kFrameHeader;
    const auto channel = vnc_multiplex::mux_channel_role(frame.channel);
    if (!channel) continue;  // a channel without a role: read in full, dropped
    switch (*channel) {
      case MuxChannel::Control:
        // Only pongs matter here; other control payloads are ignored.
        if (auto n = pong_number(frame.payload)) co_await match_pong(*core, *n);
        break;
      case MuxChannel::Rfb: {
        core->count(&TrafficCounters::rfb_in_bytes, wire_size);
        core->count(&TrafficCounters::rfb_in_frames, 1);
        // A failed pipe write ends the demultiplexer, and with it the core.
        auto [ec, n] = co_await asio::async_write(*pipe, asio::buffer(frame.payload), kAsTuple);
        (void)n;
        if (ec) co_return;
        break;
      }
      case MuxChannel::Printer: {
        // No printer channel in this session: the frame is dropped.
        if (!inbound.printer) break;
        // With the printing task gone the frame is not read at all, malformed or not.
        if (inbound.printer->is_closed()) {
          log::debug(util::kSessionLogTarget, "printer handler dropped; ignoring printer frame");
          break;
        }
        auto decoded = wire::decode_printer_frame(frame.payload);
        if (!decoded) {
          log::warn(util::kSessionLogTarget, "ignoring malformed printer frame",
                    {{"error", decoded.error().display()}});
          break;
        }
        // A failed send here covers a handler that closes while the send waits for room.
        auto sent = co_await inbound.printer->send(std::move(decoded).value());
        if (!sent)
          log::debug(util::kSessionLogTarget, "printer handler dropped; ignoring printer frame");
        break;
      }
      case MuxChannel::Clipboard:
        co_await forward(inbound.clipboard, std::move(frame.payload),
                         "clipboard handler dropped; ignoring clipboard frame");
        break;
      case MuxChannel::FileTransfer:
        // Counted even when no file queue exists, so the counters show all file traffic received.
        core->count(&TrafficCounters::file_down_bytes, wire_size);
        core->count(&TrafficCounters::file_down_frames, 1);
        co_await forward(inbound.file, std::move(frame.payload),
                         "file handler dropped; ignoring file frame");
        break;
      case MuxChannel::Audio: {
        // Counted before the drop checks, so audio_bytes includes frames that are then dropped.
        core->count(&TrafficCounters::audio_bytes, wire_size);
        core->count(&TrafficCounters::audio_frames, 1);
        if (!inbound.audio) break;
        // Audio never holds up the connection: a full queue drops the frame.
        auto offered = inbound.audio->try_send(std::move(frame.payload));
        if (offered) break;
        // Full counts a drop; any other error means the receiver is gone.
        if (offered.error().error == platform::QueueError::Full) {
          core->count(&TrafficCounters::audio_dropped, 1);
          log::trace(util::kSessionLogTarget, "audio queue full; dropping audio frame");
        } else {
          log::debug(util::kSessionLogTarget, "audio handler dropped; ignoring audio frame");
        }
        break;
      }
      case MuxChannel::Chat:
        co_await forward(inbound.chat, std::move(frame.payload),
                         "chat handler dropped; ignoring chat frame");
        break;
    }
  }
}

// ---- the keep-alive -----------------------------------------------------------------------------

std::uint64_t wall_clock_micros() {
  // Sent inside each ping; a clock before the epoch is clamped to 0.
  const auto since_epoch = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  return since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
}

// Said once per silence; the viewer shows its own notice from the same counters.
template <typename Stream>
void report_silence(CoreShared<Stream>& core, std::chrono::steady_clock::time_point now) {
  // Nothing to report without counters or unless the counters judge the workspace silent at now.
  if (!core.counters || !core.counters->workspace_silent(now)) return;
  // exchange(true) lets only the first tick of a silence log; note_answer clears the flag.
  if (core.silence_reported.exchange(true)) return;
  // last_answer holds a raw tick count of Clock, rebuilt into a time point to measure the gap.
  const TrafficCounters::Clock::time_point answered(
      TrafficCounters::Clock::duration(core.counters->last_answer.load()));
  const auto silent_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - answered);
  log::warn(util::kSessionLogTarget, "workspace not responding",
            {{"silent_ms", static_cast<std::uint64_t>(silent_ms.count())}});
}

// Sends a numbered ping each period and warns on silence. With keepalive_secs of 0 it sends
// nothing and only idles until cancelled, so it never ends the core on its own.
template <typename Stream>
asio::awaitable<void> keepalive_ping_task(std::shared_ptr<CoreShared<Stream>> core,
                                          std::uint64_t keepalive_secs) {
  if (keepalive_secs == 0) {
    co_await idle_until_cancelled();
    co_return;
  }
  const auto period = std::chrono::seconds(keepalive_secs);
  // Starting the silence clock here keeps the workspace from counting as silent before anything
  // could arrive; the limit is the period times three, so 2 s gives 6 s.
  if (core->counters) {
    core->counters->note_answer(TrafficCounters::Clock::now());
    const auto limit = std::chrono::duration_cast<TrafficCounters::Clock::duration>(
        period * kSilentKeepAlivePeriods);
    core->counters->silence_limit.store(limit.count());
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The first wait expires at once, so ping 1 goes out at start.
  auto due = std::chrono::steady_clock::now();
  // Ping numbers start at 1 and rise by one per tick; match_pong looks up the number pong_number
  // reads back.
  for (std::uint64_t n = 1;; ++n) {
    timer.expires_at(due);
    auto [ec] = co_await timer.async_wait(kAsTuple);
    if (ec) co_return;
    // A late tick moves the following ones: no catch-up burst.
    const auto tick = std::chrono::steady_clock::now();
    report_silence(*core, tick);
    ByteBuffer ping = encode_ping(n, wall_clock_micros());
    {
      auto guard = co_await core->pings_lock.lock();
      // Recorded before the send, so a quick pong always finds its entry.
      core->pings.record(n, PendingPings::Clock::now());
    }
    if (!co_await send_frame(*core, MuxChannel::Control, std::move(ping))) co_return;
    // Next due time counts from this tick's wake-up: woken 3 s late with a 2 s period, the next
    // ping still waits 2 s instead of firing at once.
    due = tick + period;
  }
}

// ---- starting and ending the core ---------------------------------------------------------------

// Set by the first of the three watched tasks to end.
struct EndSignal {
  // The timer never expires by itself; notify cancels it to wake the runner.
  explicit EndSignal(const asio::any_io_executor& executor)
      : timer(executor, asio::steady_timer::time_point::max()) {}
  // Covers a task ending before the runner starts waiting, since cancelling a timer with no
  // pending wait does not affect a later wait.
  bool ended = false;
  asio::steady_timer timer;
  void notify() {
    ended = true;
    timer.cancel();
  }
};

// Notifies end whether the task returns or throws; the exception is rethrown so the spawn handler
// can log it.
asio::awaitable<void> watched(std::shared_ptr<EndSignal> end, asio::awaitable<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    end->notify();
    throw;
  }
  end->notify();
}

// Turns the owner's stop latch into an end signal, just like a watched task ending.
asio::awaitable<void> stop_when_requested(std::shared_ptr<EndSignal> end,
                                          platform::TaskLatch stop_request) {
  co_await stop_request.wait();
  end->notify();
}

// The core's tasks, one cancellation signal each.
enum class CoreTask : std::size_t {
  RfbUplink,
  PrinterUplink,
  ClipboardUplink,
  FileUplink,
  FileReplyUplink,
  ChatUplink,
  Demultiplexer,
  KeepAlive,
  StopWatch,
  Count,
};

using Signals = std::array<asio::cancellation_signal, static_cast<std::size_t>(CoreTask::Count)>;

// True only for an asio system_error carrying operation_aborted, the form cancellation takes;
// anything else is a real failure.
bool is_cancellation(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const asio::system_error& error) {
    return error.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

// Spawns a task that the core can cancel; a cancelled task ends quietly.
void spawn_cancellable(const asio::any_io_executor& executor, asio::awaitable<void> task,
                       std::shared_ptr<Signals> signals, CoreTask task_id, const char* name) {
  // Each task gets its own signal's slot, so the runner can cancel them all by emitting every
  // signal.
  auto slot = (*signals)[static_cast<std::size_t>(task_id)].slot();
  asio::co_spawn(executor, std::move(task),
                 asio::bind_cancellation_slot(slot, [signals, name](std::exception_ptr failure) {
                   if (failure && !is_cancellation(failure)) {
                     platform::log_task_failure(name, failure);
                   }
                 }));
}

template <typename T>
std::optional<typename platform::Queue<T>::Receiver> take_outbound(
    std::optional<ChannelPair<T>>& pair) {
  // Moves out only the outbound end; the pair's inbound end stays for take_inbound.
  if (!pair) return std::nullopt;
  return std::move(pair->outbound);
}

template <typename T>
std::optional<typename platform::Queue<T>::Sender> take_inbound(
    std::optional<ChannelPair<T>>& pair) {
  if (!pair) return std::nullopt;
  return std::move(pair->inbound);
}

// Every task shares core, and the watched ones share end. The runner waits on end's timer, woken
// by the RFB uplink, the demultiplexer, the keep-alive, or the stop watch when a stop latch is
// given, and then tears everything down.
template <typename Stream>
asio::awaitable<Expected<void, SessionError>> run_shovel_on_strand(
    std::shared_ptr<Stream> stream, std::shared_ptr<asio::ssl::context> tls_config,
    std::shared_ptr<platform::PipeEnd> pipe, std::uint64_t keepalive_secs,
    ShovelChannels channels) {
  const asio::any_io_executor executor = stream->get_executor();
  auto core = std::make_shared<CoreShared<Stream>>(stream, channels.counters);
  // Kept in the core so the TLS context lives as long as the tasks that use the stream.
  core->tls_config = std::move(tls_config);
  auto end = std::make_shared<EndSignal>(executor);
  auto signals = std::make_shared<Signals>();

  spawn_cancellable(executor, watched(end, rfb_uplink_task(core, pipe)), signals,
                    CoreTask::RfbUplink, "rfb uplink");
  spawn_cancellable(executor, printer_uplink_task(core, take_outbound(channels.printer)), signals,
                    CoreTask::PrinterUplink, "printer uplink");
  spawn_cancellable(
      executor, byte_uplink_task(core, take_outbound(channels.clipboard), MuxChannel::Clipboard),
      signals, CoreTask::ClipboardUplink, "clipboard uplink");
  spawn_cancellable(executor,
                    byte_uplink_task(core, take_outbound(channels.file), MuxChannel::FileTransfer),
                    signals, CoreTask::FileUplink, "file uplink");
  spawn_cancellable(
      executor, byte_uplink_task(core, std::move(channels.file_replies), MuxChannel::FileTransfer),
      signals, CoreTask::FileReplyUplink, "file reply uplink");
  spawn_cancellable(executor,
                    byte_uplink_task(core, take_outbound(channels.chat), MuxChannel::Chat), signals,
                    CoreTask::ChatUplink, "chat uplink");
  // Audio has only an inbound queue and file replies only an outbound one; the other channels give
  // one end to an uplink and the other here.
  Inbound inbound{take_inbound(channels.printer), take_inbound(channels.clipboard),
                  take_inbound(channels.file), take_inbound(channels.chat),
                  std::move(channels.audio)};
  spawn_cancellable(executor, watched(end, mux_demux_task(core, pipe, std::move(inbound))), signals,
                    CoreTask::Demultiplexer, "mux demultiplexer");
  spawn_cancellable(executor, watched(end, keepalive_ping_task(core, keepalive_secs)), signals,
                    CoreTask::KeepAlive, "keep-alive");

  if (channels.stop_request) {
    spawn_cancellable(executor, stop_when_requested(end, std::move(*channels.stop_request)),
                      signals, CoreTask::StopWatch, "shovel stop");
  }

  // Skips the wait when the end signal already fired before this point.
  if (!end->ended) co_await end->timer.async_wait(kAsTuple);

  // Nothing of the session is useful once one of the three has ended: stop the rest and
  // close the connection and the pipe, so the RFB client and the services see the end.
  for (auto& signal : *signals) signal.emit(asio::cancellation_type::terminal);
  close_stream(*stream);
  pipe->close();
  // Success is returned whatever ended the core.
  co_return Expected<void, SessionError>{};
}

}  // namespace

// Runs the core on the stream's own executor and awaits its result, for whichever stream type the
// transport holds.
asio::awaitable<Expected<void, SessionError>> run_shovel(MultiplexTransport transport,
                                                         platform::PipeEnd rfb_pipe,
                                                         std::uint64_t keepalive_secs,
                                                         ShovelChannels channels) {
  auto pipe = std::make_shared<platform::PipeEnd>(std::move(rfb_pipe));
  // Every task touching the connection runs on its strand: the socket's executor.
  auto on_strand = [&](auto stream) {
    auto executor = stream->get_executor();
    return asio::co_spawn(executor,
                          run_shovel_on_strand(std::move(stream), transport.tls_config, pipe,
                                               keepalive_secs, std::move(channels)),
                          asio::use_awaitable);
  };
  if (auto* tcp = std::get_if<std::shared_ptr<TcpStream>>(&transport.stream)) {
    co_return co_await on_strand(*tcp);
  }
  // When the stream is not TCP it must be TLS; std::get throws bad_variant_access otherwise.
  co_return co_await on_strand(std::get<std::shared_ptr<TlsStream>>(transport.stream));
}

asio::awaitable<void> shovel_task(MultiplexTransport transport, platform::PipeEnd rfb_pipe,
                                  ShovelChannels channels) {
  // The result is always success, so dropping it loses nothing.
  auto ended = co_await run_shovel(std::move(transport), std::move(rfb_pipe), kKeepAliveSeconds,
                                   std::move(channels));
  (void)ended;
}

}  // namespace hollesmirn::core::session
