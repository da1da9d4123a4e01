#pragma once
// The session watchdog: waits for the session core to end, ends the file transfers it left
// unfinished and, unless the user was closing the session, counts a drop, logs it and shows
// the signed-out screen (saying so when the workspace had fallen silent before the end), which
// names those transfers, as it does after the user's own end.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>

#include "core/broker/session_control.hpp"
#include "core/platform/task_latch.hpp"
#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::native {

inline constexpr const char* kSessionEndedReason = "Your workspace session has ended.";
// A connection that ended while the workspace was silent: the kernel gave up on a dead link.
inline constexpr const char* kWorkspaceSilentReason =
    "The workspace stopped responding, so the connection to it was closed.";

// Sessions of this process that ended without the user closing them.
[[nodiscard]] std::uint64_t session_drop_count();

// Only the session's own `Session` phase is replaced: a late end of an old session leaves a
// newer sign-in or session alone. Also sets the stop flag, so the capability refresh of a
// session that ended by itself stops too.
asio::awaitable<void> session_watchdog_task(core::platform::TaskLatch core_done,
                                            std::shared_ptr<core::broker::SessionControl> control,
                                            core::ui_state::SharedUiState ui);

}  // namespace hollesmirn::native
