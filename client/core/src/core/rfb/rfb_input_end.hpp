#pragma once
// Ending a session's local input so that nothing queued is lost: the end goes into the input
// queue behind every event queued so far; the input writer writes those events, then ends
// the pipe's upward direction, the session core's uplink sends what the pipe holds and the
// core ends. The caller waits for that end (its latch), bounded, as a stalled connection
// takes nothing.
//
//   const bool out = co_await end_input(session->input_tx, core_done, kInputDrainLimit);
//   stop_request.set();  // in any case: a core that has not ended by now is stopped

#include <asio/awaitable.hpp>

#include <chrono>

#include "core/platform/task_latch.hpp"
#include "core/rfb/rfb_session.hpp"

namespace hollesmirn::core::rfb {

// How often a full queue and the latch are looked at while waiting.
inline constexpr std::chrono::milliseconds kInputEndPoll{10};

// True when `ended` was set within `limit`; a closed queue (the writer gone) stops the wait
// for room at once.
[[nodiscard]] asio::awaitable<bool> end_input(InputQueue::Sender input, platform::TaskLatch ended,
                                              std::chrono::steady_clock::duration limit);

}  // namespace hollesmirn::core::rfb
