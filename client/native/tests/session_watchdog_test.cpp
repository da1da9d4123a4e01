// The watchdog at a session's end: the file transfers the session left live are ended once its
// file channel is done, and named on the signed-out screen, whether the session dropped or the
// user ended it.

#include "native/session/session_watchdog.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/runtime.hpp"
#include "native/session/session_attachments.hpp"
#include "native/transfer/transfer_context.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::UiPhase;

struct EndedSession {
  asio::io_context io;
  std::shared_ptr<core::broker::SessionControl> control =
      core::broker::SessionControl::create("http://127.0.0.1:9", "bearer", {});
  std::shared_ptr<TransferState> transfers = std::make_shared<TransferState>();
  core::platform::TaskLatch core_done;
  core::platform::TaskLatch channel_done;
  core::ui_state::SharedUiState ui;

  EndedSession() {
    transfers->rows.push_back(TransferRecord{"u1",
                                             "report.pdf",
                                             "",
                                             std::nullopt,
                                             TransferStatus::finishing(),
                                             std::chrono::steady_clock::now(),
                                             5,
                                             5,
                                             TransferDirection::Upload,
                                             {}});
    auto [tx, rx] = core::session::ByteQueue::bounded(1);
    control->transfer.install(std::make_shared<TransferContext>(
        TransferContext{transfers, std::move(tx), {}, channel_done}));
    UiPhase::Session session;
    session.control = control;
    ui.replace(std::move(session));
  }

  std::vector<std::string> run_until_ended() {
    core::platform::spawn(io.get_executor(), session_watchdog_task(core_done, control, ui),
                          "session watchdog");
    core_done.set();
    io.run_for(std::chrono::milliseconds(50));
    // Answers that came before the end are still being handled: nothing is ended yet.
    EXPECT_TRUE(transfers->rows[0].status.is_live());
    channel_done.set();
    io.restart();
    io.run_for(std::chrono::milliseconds(200));
    const auto phase = ui.snapshot();
    const auto* signed_out = phase.get_if<UiPhase::SignedOut>();
    return signed_out ? signed_out->unfinished_transfers : std::vector<std::string>{"not shown"};
  }
};

const std::vector<std::string> kReportNotConfirmed{
    "Upload not finished: report.pdf \u2014 The workspace never confirmed that it received the "
    "file."};

TEST(SessionWatchdog, NamesTheTransfersADroppedSessionLeftUnfinished) {
  EndedSession ended;
  EXPECT_EQ(ended.run_until_ended(), kReportNotConfirmed);
  EXPECT_EQ(ended.transfers->rows[0].status.kind, TransferStatus::Kind::Failed);
}

TEST(SessionWatchdog, NamesThemOnTheScreenTheUsersOwnEndPutUp) {
  EndedSession ended;
  ended.control->closing->store(true);
  ended.ui.replace(UiPhase::SignedOut{"user disconnect"});
  EXPECT_EQ(ended.run_until_ended(), kReportNotConfirmed);
  EXPECT_EQ(std::get<UiPhase::SignedOut>(ended.ui.snapshot().value).reason, "user disconnect");
}

}  // namespace
}  // namespace hollesmirn::native
