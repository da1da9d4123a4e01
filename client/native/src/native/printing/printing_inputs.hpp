#pragma once
// The two inputs of the local printing task, taken one at a time: printer frames from the
// workspace and the user's decisions. When both wait, either may come first (chosen at
// random, so neither can starve the other); the input ends when either queue ends. A wait
// may also end at a time the task names, so it can give up stalled jobs while nothing comes.

#include <asio/awaitable.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <random>
#include <variant>

#include "core/session/session_core.hpp"
#include "native/printing/print_requests.hpp"

namespace hollesmirn::native {

// The time asked for came before any input.
struct PrintingWakeUp {
  bool operator==(const PrintingWakeUp&) const = default;
};

using PrintingInput = std::variant<core::wire::PrinterFrame, PrintDecision, PrintingWakeUp>;

class PrintingInputs {
 public:
  using Clock = std::chrono::steady_clock;

  PrintingInputs(core::session::PrinterQueue::Receiver frames,
                 PrintDecisionQueue::Receiver decisions);

  // The next frame or decision, or a wake-up once `wake_at` has come with neither; none once
  // either queue has ended.
  [[nodiscard]] asio::awaitable<std::optional<PrintingInput>> next(
      std::optional<Clock::time_point> wake_at = std::nullopt);

 private:
  // Takes what is ready without waiting; false once a queue has ended.
  bool take_ready();
  // True when `wake_at` came first.
  [[nodiscard]] asio::awaitable<bool> wait_for_any(Clock::time_point wake_at);

  core::session::PrinterQueue::Receiver frames_;
  PrintDecisionQueue::Receiver decisions_;
  // Items already received, oldest first: a wait for two queues can win both at once.
  std::deque<PrintingInput> received_;
  bool ended_ = false;
  std::minstd_rand random_;
};

}  // namespace hollesmirn::native
