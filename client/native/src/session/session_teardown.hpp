#pragma once
// Bringing a session down once it is asked to end (the user's disconnect or a refused
// capability refresh set its stop flag): the session core is told to stop, and it then
// closes the multiplexer connection and the RFB pipe, which ends the RFB client.

#include <asio/awaitable.hpp>

#include <chrono>

#include "broker/session_control.hpp"
#include "platform/task_latch.hpp"

namespace hollesmirn::native {

// How often the stop flag is looked at: quick enough that a disconnect closes the connection
// at once to the user's eye, rare enough to cost nothing.
inline constexpr std::chrono::milliseconds kStopFlagPollInterval{100};

// Sets `stop_request` (the session core's stop) once `stop` is set; ends early, doing
// nothing, when the core has ended by itself.
asio::awaitable<void> stop_on_request_task(core::SharedFlag stop, platform::TaskLatch stop_request,
                                           platform::TaskLatch core_done);

}  // namespace hollesmirn::native
