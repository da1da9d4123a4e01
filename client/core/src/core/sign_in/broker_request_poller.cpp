/*
 * Watches the shared screen state on a thread of its own and starts a connect task on the
 * runtime's executor for each entry into `Connecting`, passing a copy of that phase's sign-in
 * fields. Each turn reads the change counter, looks at the phase, then waits for the counter to
 * move.
 */
#include "core/sign_in/broker_request_poller.hpp"

#include <pthread.h>

namespace hollesmirn::core::sign_in {
namespace {

std::optional<SignInRequest> pending_sign_in(const ui_state::SharedUiState& ui) {
  auto phase = ui.lock_quiet();
  const auto* connecting = phase->get_if<ui_state::UiPhase::Connecting>();
  if (connecting == nullptr) return std::nullopt;
  return SignInRequest{connecting->server, connecting->username,        connecting->password,
                       connecting->token,  connecting->remember_device, connecting->all_screens};
}

}  // namespace

void broker_request_poller(std::shared_ptr<platform::Runtime> runtime, ui_state::SharedUiState ui,
                           StartSession start_session, std::stop_token stop) {
  // True while the current `Connecting` phase already has its task. It is reset on any look that
  // finds another phase, so leaving and re-entering `Connecting` starts a fresh task, while more
  // wake-ups inside one `Connecting` phase start none.
  bool launched = false;
  while (!stop.stop_requested()) {
    // Counted before the look, so a change that lands after it is never slept through.
    const std::uint64_t seen = ui.changes();
    auto request = pending_sign_in(ui);
    if (!request) {
      launched = false;
    } else if (!launched) {
      platform::spawn(runtime->executor(),
                      connect_task(std::move(*request), runtime, ui, start_session),
                      "connect_task");
      launched = true;
    }
    ui.wait_for_change(seen, stop);
  }
}

void broker_poller_thread_start(std::shared_ptr<platform::Runtime> runtime,
                                ui_state::SharedUiState ui, StartSession start_session) {
  // Names the thread "request-watcher" before it enters the loop, which never returns.
  pthread_setname_np(pthread_self(), "request-watcher");
  broker_request_poller(std::move(runtime), std::move(ui), std::move(start_session));
}

}  // namespace hollesmirn::core::sign_in
