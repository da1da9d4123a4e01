#pragma once
// Bringing a session down once it is asked to end (the user's disconnect or a refused
// capability refresh set its stop flag): the local input queued until then goes out first,
// then the session core is told to stop, and it closes the multiplexer connection and the
// RFB pipe, which ends the RFB client.

#include <asio/awaitable.hpp>

#include <chrono>

#include "core/broker/session_control.hpp"
#include "core/platform/task_latch.hpp"
#include "core/rfb/rfb_session.hpp"

namespace hollesmirn::native {

// The releases of keys still held on the remote (and what the user typed last) are queued
// as the session screen ends; the connection must not close under them. They go out before
// the end of the input, which ends the session core once they are sent; a stalled
// connection takes nothing, so the wait for that end is bounded.
inline constexpr std::chrono::milliseconds kInputDrainLimit{1000};

// The user ends the session (disconnect, or the window closed): closing first, so the
// watchdog stays silent when the session core ends.
void end_session_by_user(core::broker::SessionControl& control);

// Once `stop_asked` is set: ends the input (core::rfb::end_input), which ends the core once the
// input queued until then is sent, then sets `stop_request` (the session core's stop) in case
// it has not ended within kInputDrainLimit. Ends early, doing nothing, when the core has ended
// by itself.
asio::awaitable<void> stop_on_request_task(core::platform::TaskLatch stop_asked,
                                           core::platform::TaskLatch stop_request,
                                           core::platform::TaskLatch core_done,
                                           core::rfb::InputQueue::Sender input);

}  // namespace hollesmirn::native
