#pragma once
// The two inputs of the local printing task, taken one at a time: printer frames from the
// workspace and the user's decisions. When both wait, either may come first (chosen at
// random, so neither can starve the other); the input ends when either queue ends.

#include <asio/awaitable.hpp>

#include <deque>
#include <optional>
#include <random>
#include <variant>

#include "printing/print_requests.hpp"
#include "session/session_core.hpp"

namespace hollesmirn::native {

using PrintingInput = std::variant<core::PrinterFrame, PrintDecision>;

class PrintingInputs {
 public:
  PrintingInputs(core::PrinterQueue::Receiver frames, PrintDecisionQueue::Receiver decisions);

  // The next frame or decision; none once either queue has ended.
  [[nodiscard]] asio::awaitable<std::optional<PrintingInput>> next();

 private:
  // Takes what is ready without waiting; false once a queue has ended.
  bool take_ready();
  [[nodiscard]] asio::awaitable<void> wait_for_either();

  core::PrinterQueue::Receiver frames_;
  PrintDecisionQueue::Receiver decisions_;
  // Items already received, oldest first: a wait for two queues can win both at once.
  std::deque<PrintingInput> received_;
  bool ended_ = false;
  std::minstd_rand random_;
};

}  // namespace hollesmirn::native
