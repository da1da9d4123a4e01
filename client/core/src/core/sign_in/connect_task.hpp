#pragma once
// Sign-in and session hand-off: the request watcher starts one connect task per entry into
// the `Connecting` phase; the task signs in, creates the session, checks the recommended
// version and awaits the session start-up. Every other outcome replaces the phase.

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/util/expected.hpp"
#include "core/broker/broker_bodies.hpp"
#include "core/broker/manual_update_hint.hpp"
#include "core/broker/session_control.hpp"
#include "core/platform/runtime.hpp"
#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::core::sign_in {

// The copy of the `Connecting` phase one connect task works on. Holds a password and
// possibly a bearer token: no log formatter.
struct SignInRequest {
  std::string server;
  std::string username;
  std::string password;  // unused when `token` is present
  std::optional<std::string> token;
  bool remember_device = false;
  bool all_screens = false;
};

// The session start-up: connects to the multiplexer, starts the session's tasks and
// publishes the `Session` phase; an error text is shown as the signed-out reason.
using StartSession = std::function<asio::awaitable<Expected<void, std::string>>(
    std::shared_ptr<platform::Runtime> runtime, broker::SessionResponseBody session,
    std::optional<broker::ManualUpdateHint> hint, ui_state::SharedUiState ui,
    std::shared_ptr<broker::SessionControl> control, bool all_screens)>;

asio::awaitable<void> connect_task(SignInRequest request,
                                   std::shared_ptr<platform::Runtime> runtime,
                                   ui_state::SharedUiState ui, StartSession start_session);

// This platform keeps no login token; always fails with "saved login is mobile-only".
[[nodiscard]] Expected<void, std::string> save_login_token(const std::string& server,
                                                           const std::string& username,
                                                           const std::string& bearer);

}  // namespace hollesmirn::core::sign_in
