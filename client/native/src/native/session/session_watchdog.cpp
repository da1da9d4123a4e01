#include "native/session/session_watchdog.hpp"

#include <atomic>
#include <string>

#include "base/log/log.hpp"
#include "core/session/traffic_counters.hpp"
#include "native/log_targets.hpp"

namespace hollesmirn::native {
namespace {

std::atomic<std::uint64_t> session_drops{0};

// True when the phase shown is this session's live view.
bool shows_session(const core::ui_state::UiPhase& phase,
                   const core::broker::SessionControl& control) {
  const auto* session = phase.get_if<core::ui_state::UiPhase::Session>();
  return session != nullptr && session->control.get() == &control;
}

}  // namespace

std::uint64_t session_drop_count() { return session_drops.load(); }

asio::awaitable<void> session_watchdog_task(core::platform::TaskLatch core_done,
                                            std::shared_ptr<core::broker::SessionControl> control,
                                            core::ui_state::SharedUiState ui) {
  co_await core_done.wait();
  control->stop->store(true);
  if (control->closing->load()) co_return;

  const std::uint64_t drops = session_drops.fetch_add(1) + 1;
  log::info(kProgramLogTarget, "RFB shovel exited unexpectedly", {{"session_drops", drops}});
  auto phase = ui.lock();
  if (shows_session(*phase, *control)) {
    const auto& traffic = phase->get_if<core::ui_state::UiPhase::Session>()->traffic;
    const bool silent =
        traffic && traffic->workspace_silent(core::session::TrafficCounters::Clock::now());
    *phase = core::ui_state::UiPhase::SignedOut{
        std::string(silent ? kWorkspaceSilentReason : kSessionEndedReason)};
  }
}

}  // namespace hollesmirn::native
