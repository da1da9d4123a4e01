#pragma once
// The session core: joins the one multiplexer connection to the RFB pipe and the side-channel
// queues with eight tasks (RFB, printer, clipboard, file, file-reply and chat uplinks, the
// demultiplexer and the keep-alive). It ends as soon as the RFB uplink, the demultiplexer or
// the keep-alive ends, and then closes the connection and the pipe so nothing is left
// half-alive.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/platform/duplex_pipe.hpp"
#include "core/platform/queue.hpp"
#include "core/platform/task_latch.hpp"
#include "core/session/byte_queue.hpp"
#include "core/session/multiplex_transport.hpp"
#include "core/session/session_error.hpp"
#include "core/session/traffic_counters.hpp"
#include "core/wire/printer_frame.hpp"

namespace hollesmirn::core::session {

using PrinterQueue = platform::Queue<wire::PrinterFrame>;

inline constexpr std::size_t kSideChannelQueueCapacity = 32;
inline constexpr std::size_t kAudioQueueCapacity = 64;
// The audio queue's bound in bytes as well: a few seconds of 48 kHz mono sound in its JSON
// form (two to four characters a sample byte), so frames of 16 MiB cannot pile up.
inline constexpr std::size_t kAudioQueueMaxBytes = 2U * 1024U * 1024U;
inline constexpr std::uint64_t kKeepAliveSeconds = 2;
// Keep-alive periods without any frame from the connection before the workspace counts as
// not responding (the counters' silence limit).
inline constexpr int kSilentKeepAlivePeriods = 3;

// The audio queue: bounded by count and by bytes. The demultiplexer drops what does not fit.
[[nodiscard]] inline std::pair<ByteQueue::Sender, ByteQueue::Receiver> make_audio_queue() {
  return ByteQueue::bounded_by_size(kAudioQueueCapacity, kAudioQueueMaxBytes);
}

// One side channel: what the service sends out, and where inbound payloads go.
template <typename T>
struct ChannelPair {
  typename platform::Queue<T>::Receiver outbound;
  typename platform::Queue<T>::Sender inbound;
};

struct ShovelChannels {
  std::optional<ChannelPair<wire::PrinterFrame>> printer;  // only while local printing runs
  std::optional<ChannelPair<ByteBuffer>> clipboard;
  std::optional<ChannelPair<ByteBuffer>> file;
  // The file service's answers to the server (accepts, acks, rejects): an uplink of their own,
  // so they never wait behind the upload chunks queued on `file`.
  std::optional<ByteQueue::Receiver> file_replies;
  std::optional<ChannelPair<ByteBuffer>> chat;
  std::optional<ByteQueue::Sender> audio;
  std::shared_ptr<TrafficCounters> counters;  // counted only when given
  // Set by the owner (the user's disconnect) to end the core and close its connection.
  std::optional<platform::TaskLatch> stop_request;
};

// Runs the core until one of its three watched tasks ends. Always returns success.
[[nodiscard]] asio::awaitable<Expected<void, SessionError>> run_shovel(MultiplexTransport transport,
                                                                       platform::PipeEnd rfb_pipe,
                                                                       std::uint64_t keepalive_secs,
                                                                       ShovelChannels channels);

// The task the session start-up spawns: the core with the 2-second keep-alive, its result
// dropped. The start-up's watchdog awaits its end.
asio::awaitable<void> shovel_task(MultiplexTransport transport, platform::PipeEnd rfb_pipe,
                                  ShovelChannels channels);

}  // namespace hollesmirn::core::session
