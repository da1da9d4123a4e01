#pragma once
// The session start-up: turns a session the broker has just created into a live one. It
// connects to the multiplexer, creates the RFB pipe and the side-channel queues, starts the
// session core and the RFB client, starts the services the session's abilities allow,
// publishes the `Session` phase and starts the capability refresh, the teardown on stop and
// the watchdog. Awaited by the connect task; an error text becomes the signed-out reason.

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "base/util/expected.hpp"
#include "core/broker/broker_bodies.hpp"
#include "core/broker/manual_update_hint.hpp"
#include "core/broker/session_control.hpp"
#include "core/platform/runtime.hpp"
#include "core/sign_in/connect_task.hpp"
#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::native {

[[nodiscard]] asio::awaitable<Expected<void, std::string>> start_session(
    std::shared_ptr<core::platform::Runtime> runtime, core::broker::SessionResponseBody session,
    std::optional<core::broker::ManualUpdateHint> hint, core::ui_state::SharedUiState ui,
    std::shared_ptr<core::broker::SessionControl> control, bool all_screens);

// The start-up in the form the request watcher hands to each connect task.
[[nodiscard]] core::sign_in::StartSession session_start_up();

}  // namespace hollesmirn::native
