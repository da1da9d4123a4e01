#include "native/session/session_watchdog.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.hpp"
#include "core/session/traffic_counters.hpp"
#include "native/log_targets.hpp"
#include "native/session/session_attachments.hpp"
#include "native/transfer/transfer_context.hpp"
#include "native/transfer/unfinished_transfers.hpp"

namespace hollesmirn::native {
namespace {

std::atomic<std::uint64_t> session_drops{0};

// True when the phase shown is this session's live view.
bool shows_session(const core::ui_state::UiPhase& phase,
                   const core::broker::SessionControl& control) {
  const auto* session = phase.get_if<core::ui_state::UiPhase::Session>();
  return session != nullptr && session->control.get() == &control;
}

// Ends the transfers the session left live, once its file channel has handled every answer
// that came before the end; their lines for the signed-out screen.
asio::awaitable<std::vector<std::string>> end_session_transfers(
    const core::broker::SessionControl& control) {
  std::vector<std::string> lines;
  const std::shared_ptr<TransferContext> transfer = control.transfer.get();
  if (!transfer || !transfer->state) co_return lines;
  co_await transfer->channel_done.wait();
  for (const UnfinishedTransfer& ended : end_unfinished_transfers(*transfer->state)) {
    lines.push_back(unfinished_transfer_line(ended));
  }
  co_return lines;
}

}  // namespace

std::uint64_t session_drop_count() { return session_drops.load(); }

asio::awaitable<void> session_watchdog_task(core::platform::TaskLatch core_done,
                                            std::shared_ptr<core::broker::SessionControl> control,
                                            core::ui_state::SharedUiState ui) {
  co_await core_done.wait();
  control->request_stop();
  std::vector<std::string> unfinished = co_await end_session_transfers(*control);
  if (control->closing->load()) {
    // The user's own end put the signed-out screen up already; it names them too.
    if (unfinished.empty()) co_return;
    auto phase = ui.lock();
    if (auto* signed_out = phase->get_if<core::ui_state::UiPhase::SignedOut>();
        signed_out != nullptr && signed_out->unfinished_transfers.empty()) {
      signed_out->unfinished_transfers = std::move(unfinished);
    }
    co_return;
  }

  const std::uint64_t drops = session_drops.fetch_add(1) + 1;
  log::info(kProgramLogTarget, "RFB shovel exited unexpectedly", {{"session_drops", drops}});
  auto phase = ui.lock();
  if (shows_session(*phase, *control)) {
    const auto& traffic = phase->get_if<core::ui_state::UiPhase::Session>()->traffic;
    const bool silent =
        traffic && traffic->workspace_silent(core::session::TrafficCounters::Clock::now());
    *phase = core::ui_state::UiPhase::SignedOut{
        std::string(silent ? kWorkspaceSilentReason : kSessionEndedReason), std::move(unfinished)};
  }
}

}  // namespace hollesmirn::native
