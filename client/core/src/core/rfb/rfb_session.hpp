#pragma once
// The handle of one running RFB session, shared by the session screen, the viewer and the
// clipboard bridge. Dropping the last share closes the input queues, which ends the input
// writer.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/queue.hpp"
#include "core/platform/task_latch.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/pixel_format.hpp"
#include "core/rfb/rfb_input_event.hpp"
#include "core/rfb/rfb_pump_stats.hpp"

namespace hollesmirn::core::rfb {

inline constexpr std::size_t kInputQueueCapacity = 256;
inline constexpr std::size_t kCutTextQueueCapacity = 8;

using InputQueue = platform::Queue<RfbInputEvent>;
using CutTextQueue = platform::Queue<std::string>;  // UTF-8 text

struct RfbSession {
  std::string name;
  PixelFormat pixel_format;  // as the server announced it; never used to convert pixels
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::shared_ptr<SharedFramebuffer> framebuffer;
  std::shared_ptr<RfbPumpStats> stats;
  InputQueue::Sender input_tx;
  CutTextQueue::Sender client_cut_tx;
  std::mutex server_cut_rx_mutex;
  std::optional<CutTextQueue::Receiver> server_cut_rx;
  // Set when the pump has ended, which it does once the pipe is closed: the session core has
  // closed its connection (or the pump failed and closed the pipe itself).
  platform::TaskLatch pump_done;

  // Hands the server-cut-text receiver out once; nullopt afterwards.
  [[nodiscard]] std::optional<CutTextQueue::Receiver> take_server_cut_rx();
};

// Queues local clipboard text for the server; dropped silently when the queue is full or
// closed.
void send_client_cut_text(RfbSession& session, std::string_view text);

}  // namespace hollesmirn::core::rfb
