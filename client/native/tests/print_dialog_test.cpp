// The print dialog, driven through the session's frame loop: which request it shows, what
// the user can change, and the decision it sends to the printing task.

#include "native/ui/session/print_dialog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app_driver.hpp"
#include "base/log/log_sink.hpp"
#include "core/broker/session_control.hpp"
#include "native/session/session_attachments.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/viewer/viewer_state.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;
using core::ui_state::UiPhase;
using testing::AppDriver;
using ui::ItemKind;

// The dialog shows Home inkjet as "(default)" with Two-sided disabled, and Front desk with
// Two-sided enabled, as the tests below check.
const LocalPrinter kHome{"Home", "Home inkjet", "Inkjet", false, true, true};
const LocalPrinter kOffice{"Office", "Front desk", "Laser", true, false, false};

// The request leaves copies, paper and selected_printer at their defaults. Some tests then
// override them before calling add().
PendingPrintRequest request(std::string job_id,
                            std::vector<LocalPrinter> printers = {kHome, kOffice}) {
  PendingPrintRequest r;
  r.job_id = std::move(job_id);
  r.title = "Quarterly";
  r.mime_type = "application/pdf";
  r.printers = std::move(printers);
  return r;
}

class PrintDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sender goes into the PrintSlot that the dialog reads, and the test keeps the receiver to
    // see each decision.
    auto [tx, rx] = PrintDecisionQueue::unbounded();
    decisions_ = std::move(rx);
    // pending_ is shared between this fixture and the slot. The test adds requests and print
    // outcomes on one side, and the dialog reads and marks them on the other.
    control_->print.install(std::make_shared<PrintSlot>(PrintSlot{std::move(tx), pending_}));
    UiPhase::Session session;
    session.control = control_;
    session.viewer = std::make_shared<ViewerState>();
    driver_ =
        std::make_unique<AppDriver>(UiPhase(std::move(session)), true, ImVec2(900.0f, 700.0f));
  }

  // The lock matters because the dialog reads and changes the same list during frame().
  void add(PendingPrintRequest r) {
    std::lock_guard lock(pending_->mutex);
    pending_->requests.push_back(std::move(r));
  }
  // This never blocks: nullopt means the dialog has sent nothing since the last call.
  std::optional<PrintDecision> decision() {
    auto received = decisions_.try_receive();
    if (!received) return std::nullopt;
    return std::move(*received);
  }
  const ui::DrawnItem* item(ItemKind kind, std::string_view label) {
    return driver_->harness().find(kind, label);
  }
  void frame() { driver_->frame(); }
  void click(ItemKind kind, std::string_view label) { driver_->harness().click(kind, label); }

  std::shared_ptr<core::broker::SessionControl> control_ = core::broker::SessionControl::create(
      "https://b", "bearer", core::broker::SessionResponseBody{});
  std::shared_ptr<PendingPrintRequests> pending_ = std::make_shared<PendingPrintRequests>();
  PrintDecisionQueue::Receiver decisions_;
  std::unique_ptr<AppDriver> driver_;
};

// Copies of 150 are clamped to 99 when the request is shown. Two-sided is cleared because the
// selected printer, Home, has no duplex. Letter paper is kept.
TEST_F(PrintDialog, ShowsRequestsInTurnAndBoundsTheDecision) {
  PendingPrintRequest first = request("j1");
  first.copies = 150;
  first.two_sided = true;  // Home, the selection, has no duplex
  first.paper = PaperChoice::Letter;
  add(first);
  add(request("j2"));
  frame();
  frame();
  const auto& harness = driver_->harness();
  const ui::DrawnItem* heading = item(ItemKind::Text, "Print to your printer");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->face, ui::FontFace::Bold);
  EXPECT_EQ(heading->colour, ui::colours::brand);
  EXPECT_TRUE(harness.shows_text("A document was sent from your workspace:"));
  const ui::DrawnItem* title = item(ItemKind::Text, "\u201cQuarterly\u201d");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->face, ui::FontFace::Oblique);
  EXPECT_TRUE(harness.shows_text("Home inkjet (default)"));
  EXPECT_TRUE(harness.shows_text("Letter"));
  const ui::DrawnItem* sides = item(ItemKind::CheckBox, "Two-sided");
  ASSERT_NE(sides, nullptr);
  EXPECT_FALSE(sides->enabled);
  {
    std::lock_guard lock(pending_->mutex);
    // The lock is taken because the clamping is written back into the shared request itself, not
    // only into what is drawn.
    EXPECT_EQ(pending_->requests[0].copies, 99u) << "pulled into 1..99 when shown";
    EXPECT_FALSE(pending_->requests[0].two_sided);
  }

  click(ItemKind::Button, "Print");
  // The decision carries the printer's name "Home", not its display text, along with paper
  // "Letter" and the clamped 99 copies.
  EXPECT_EQ(decision(),
            (PrintDecision{PrintDecision::Print{"j1", "Home", "Quarterly", "Letter", 99, false}}));
  EXPECT_EQ(decision(), std::nullopt) << "one decision per answer";
  // Printed: the next one comes.
  print_outcome(*pending_, "j1", std::nullopt);

  // Once j1 has its outcome, the next frame shows j2.
  frame();
  click(ItemKind::Button, "Cancel");
  EXPECT_EQ(decision(), (PrintDecision{PrintDecision::Cancel{"j2"}}));
  frame();
  // After the last request is answered, the heading text no longer appears.
  EXPECT_FALSE(driver_->harness().shows_text("A document was sent from your workspace:"));
}

// Answered requests are kept but capped at 32. After 40 cancels, the oldest 8 (j0..j7) are
// dropped, leaving j8..j39.
TEST_F(PrintDialog, AnsweredRequestsStayInTheListUpToABound) {
  for (int i = 0; i < 40; ++i) add(request("j" + std::to_string(i)));
  for (int i = 0; i < 40; ++i) {
    frame();
    click(ItemKind::Button, "Cancel");
    ASSERT_EQ(decision(), (PrintDecision{PrintDecision::Cancel{"j" + std::to_string(i)}}));
  }
  std::lock_guard lock(pending_->mutex);
  ASSERT_EQ(pending_->requests.size(), 32u) << "the newest answered ones";
  EXPECT_EQ(pending_->requests.front().job_id, "j8");
  EXPECT_EQ(pending_->requests.back().job_id, "j39");
  for (const auto& r : pending_->requests) EXPECT_TRUE(r.answered);
}

TEST_F(PrintDialog, APrintersNameIsShownWhole) {
  const LocalPrinter demo{"Demo", "Hollesmirn demo printer (writes files)", "Files", false, false,
                          true};
  add(request("j1", {demo, kOffice}));
  frame();
  frame();
  const std::string face = "Hollesmirn demo printer (writes files) (default)";
  const ui::DrawnItem* shown = item(ItemKind::Text, face);
  ASSERT_NE(shown, nullptr);
  const float needed = ImGui::CalcTextSize(face.c_str()).x;
  // The combo must be at least as wide as the text plus a square of frame height for its arrow, so
  // the long name is not cut off.
  EXPECT_GE(shown->max.x - shown->min.x, needed + ImGui::GetFrameHeight())
      << "the box holds the name and its arrow";
}

// Switching to a duplex printer enables the checkbox but does not restore the two_sided the
// request asked for. Only the user's tick sets it.
TEST_F(PrintDialog, ChoosingADuplexPrinterLeavesTwoSidedForTheUserToTick) {
  PendingPrintRequest r = request("j1");
  r.two_sided = true;
  add(r);
  frame();
  click(ItemKind::Combo, "Printer");
  click(ItemKind::Button, "Front desk");
  frame();
  EXPECT_TRUE(driver_->harness().shows_text("Front desk"));
  const ui::DrawnItem* sides = item(ItemKind::CheckBox, "Two-sided");
  ASSERT_NE(sides, nullptr);
  EXPECT_TRUE(sides->enabled);
  {
    std::lock_guard lock(pending_->mutex);
    EXPECT_FALSE(pending_->requests[0].two_sided);
  }
  click(ItemKind::CheckBox, "Two-sided");
  click(ItemKind::Button, "Print");
  EXPECT_EQ(decision(),
            (PrintDecision{PrintDecision::Print{"j1", "Office", "Quarterly", "", 1, true}}))
      << "printer default paper gives no media";
}

// With an empty printer list, a red 13-pixel message replaces the picker and Print. Close answers
// the request as a Cancel.
TEST_F(PrintDialog, WithoutPrintersOnlyCloseIsOffered) {
  add(request("j1", {}));
  frame();
  frame();
  const ui::DrawnItem* message =
      item(ItemKind::Text, "No local printers are set up on this computer.");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->colour, ui::colours::danger);
  EXPECT_EQ(message->size, 13.0f);
  EXPECT_EQ(item(ItemKind::Button, "Print"), nullptr);
  EXPECT_EQ(item(ItemKind::Combo, "Printer"), nullptr);
  click(ItemKind::Button, "Close");
  EXPECT_EQ(decision(), (PrintDecision{PrintDecision::Cancel{"j1"}}));
}

// After Print, the dialog shows a sending line with no buttons until print_outcome reports back. A
// success moves it on; a failure keeps it open with the error.
TEST_F(PrintDialog, AfterPrintItStaysUntilThePrintServiceAnswers) {
  add(request("printed"));
  add(request("refused"));
  add(request("next"));
  frame();
  click(ItemKind::Button, "Print");
  ASSERT_TRUE(decision().has_value());
  frame();
  // Not closed as if printed.
  EXPECT_TRUE(driver_->harness().shows_text("Sending to Home inkjet\u2026"));
  EXPECT_EQ(item(ItemKind::Button, "Print"), nullptr);
  EXPECT_EQ(item(ItemKind::Button, "Cancel"), nullptr);
  print_outcome(*pending_, "printed", std::nullopt);
  frame();
  EXPECT_FALSE(driver_->harness().shows_text("Sending to Home inkjet\u2026"));

  // Shown: the second request; it fails with a spooler's text of two lines.
  click(ItemKind::Button, "Print");
  ASSERT_TRUE(decision().has_value());
  print_outcome(*pending_, "refused", "printer error: lp: Destination \"Home\"\nis not accepting");
  frame();
  frame();
  const ui::DrawnItem* told = item(ItemKind::Text, "This document was not printed.");
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->colour, ui::colours::danger);
  // The spooler's two-line text is shown on one line, with the newline turned into a space.
  EXPECT_TRUE(
      driver_->harness().shows_text("printer error: lp: Destination \"Home\" is not accepting"));
  EXPECT_EQ(item(ItemKind::Button, "Print"), nullptr);
  click(ItemKind::Button, "Close");
  // A failed job's Close sends nothing, because the printing task already has the outcome.
  EXPECT_EQ(decision(), std::nullopt) << "the workspace was already told";
  frame();
  EXPECT_FALSE(driver_->harness().shows_text("This document was not printed."));
  EXPECT_NE(item(ItemKind::Button, "Print"), nullptr) << "the next request";
  std::lock_guard lock(pending_->mutex);
  // The third request is still waiting and unanswered after the first two were resolved.
  EXPECT_EQ(pending_->requests[2].job_id, "next");
  EXPECT_FALSE(pending_->requests[2].answered);
}

// Index 7 is beyond the two printers. The dialog shows "No printer found" and Print neither sends
// a decision nor marks the request answered.
TEST_F(PrintDialog, PrintDoesNothingWithoutAValidPrinter) {
  PendingPrintRequest r = request("j1");
  r.selected_printer = 7;
  add(r);
  frame();
  frame();
  EXPECT_TRUE(driver_->harness().shows_text("No printer found"));
  click(ItemKind::Button, "Print");
  EXPECT_EQ(decision(), std::nullopt);
  std::lock_guard lock(pending_->mutex);
  EXPECT_FALSE(pending_->requests[0].answered);
}

TEST_F(PrintDialog, AnAnswerAfterThePrintingTaskEndedIsDroppedWithAWarning) {
  log::CaptureSink logs;
  add(request("j1"));
  add(request("j2"));
  frame();
  // Assigning an empty Receiver drops the one paired with the slot's sender, so later sends find
  // the channel closed.
  decisions_ = PrintDecisionQueue::Receiver();
  click(ItemKind::Button, "Cancel");
  frame();
  // No print service will answer this Print: the dialog does not wait for one.
  click(ItemKind::Button, "Print");
  const auto warned = logs.with_message("print decision channel closed; dropping user choice");
  // Both the Cancel and the Print log the warning, once each, under the print_unix target.
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0].target, "hollesmirn::print_unix");
  frame();
  // The dialog does not wait for an outcome that cannot come: after the dropped Print, the next
  // frame no longer shows the request.
  EXPECT_FALSE(driver_->harness().shows_text("A document was sent from your workspace:"));
}

}  // namespace
}  // namespace hollesmirn::native
