// The second-factor screen: texts, the code filters, validation, the mode switch, and what
// it shows when the verify task edits the phase.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "app_driver.hpp"
#include "core/broker/service_addresses.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/shell/panels.hpp"
#include "native/ui/sign_in/two_factor_screen.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::TwoFactorMode;
using core::ui_state::UiPhase;
using testing::UiHarness;
using ui::ItemKind;

// Username "ada" appears in both prompt texts, and "ch-1" is the challenge that every verify
// request must carry. The mode is left at its default, which the tests expect to open as the
// authenticator-code screen.
UiPhase::TwoFactor fresh_phase() {
  UiPhase::TwoFactor phase;
  phase.server = "https://broker.test";
  phase.username = "ada";
  phase.challenge = "ch-1";
  phase.remember_device = true;
  phase.all_screens = true;
  return phase;
}

// The screen alone in a full-window panel, with the verifications it starts recorded.
struct TwoFactorScreen {
  // Each frame draws this phase by reference, so a test can edit it between frames the way the
  // verify task does.
  UiPhase::TwoFactor phase = fresh_phase();
  // Holds the last phase the screen asked for, across frames that ask for nothing.
  ui::NextPhase requested;
  std::vector<ui::VerifyRequest> started;
  UiHarness harness{[this] {
    ui::CentralPanel panel(ui::PanelArea::whole_window(), "##screen", ui::colours::light, 48.0f);
    ui::NextPhase next;
    // The verify callback only records the request, so tests can count the verifications started
    // without any broker or task.
    ui::draw_two_factor_screen(std::nullopt, phase, next, [this](ui::VerifyRequest request) {
      started.push_back(std::move(request));
    });
    // Copied only when set, so a later frame that requests nothing does not clear an earlier
    // Cancel.
    if (next) requested = std::move(next);
  }};

  // Two frames run before any test looks, so the items are recorded and any panel that sizes
  // itself one frame late has settled.
  TwoFactorScreen() { harness.run_frames(2); }
};

// Reads the toolkit's own edit state, that is, what the focused field displays, independent of the
// phase strings. It gives an empty string when no buffer has been allocated.
std::string edit_buffer_text() {
  const ImGuiInputTextState& edit = GImGui->InputTextState;
  return edit.TextA.Data != nullptr ? std::string(edit.TextA.Data) : std::string();
}

TEST(TwoFactorScreen, ShowsTheTextsOfEachMode) {
  TwoFactorScreen screen;
  auto& harness = screen.harness;
  const ui::DrawnItem* title = harness.find(ItemKind::Text, "Two-factor required");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->size, 28.0f);
  EXPECT_EQ(title->face, ui::FontFace::Bold);
  EXPECT_EQ(title->colour, ui::colours::brand);
  EXPECT_TRUE(
      harness.shows_text("Open your authenticator app and enter the 6-digit code for ada."));
  EXPECT_TRUE(harness.shows_text("6-digit code"));
  const ui::DrawnItem* field = harness.find(ItemKind::TextField, "6-digit code");
  ASSERT_NE(field, nullptr);
  EXPECT_FLOAT_EQ(field->max.x - field->min.x, 360.0f);
  EXPECT_NE(harness.find(ItemKind::Button, "Verify and connect"), nullptr);
  const ui::DrawnItem* cancel = harness.find(ItemKind::Link, "Cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->colour, ui::colours::ink);

  // The click's own frames already change the phase, but the new texts are recorded only after one
  // more frame.
  harness.click(ItemKind::Link, "Use a recovery code instead");
  EXPECT_EQ(screen.phase.mode, TwoFactorMode::RecoveryCode);
  harness.run_frames(1);
  EXPECT_TRUE(harness.shows_text("Enter one of the 16-character recovery codes for ada."));
  EXPECT_TRUE(harness.shows_text("Recovery code"));
  const ui::DrawnItem* back = harness.find(ItemKind::Link, "Use authenticator app instead");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->colour, ui::colours::accent);
  EXPECT_EQ(back->size, 12.0f);
}

TEST(TwoFactorScreen, FieldsKeepOnlyTheirCharacters) {
  struct Case {
    TwoFactorMode mode;
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {TwoFactorMode::AuthenticatorCode, "123 456", "123456"},
      {TwoFactorMode::AuthenticatorCode, "12-34-56", "123456"},
      {TwoFactorMode::AuthenticatorCode, "1234567", "123456"},
      {TwoFactorMode::AuthenticatorCode, "a1b2c\u0663", "12"},
      {TwoFactorMode::RecoveryCode, "abcd-efgh-ijkl-mnop-qrst", "abcdefghijklmnop"},
      {TwoFactorMode::RecoveryCode, "Ab12 \u00e9-Cd34", "Ab12Cd34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TwoFactorScreen screen;
    // The mode is switched through the link rather than set directly, so the field shown is the
    // recovery one.
    if (c.mode == TwoFactorMode::RecoveryCode) {
      screen.harness.click(ItemKind::Link, "Use a recovery code instead");
    }
    const char* field = c.mode == TwoFactorMode::RecoveryCode ? "Recovery code" : "6-digit code";
    screen.harness.type_into(field, c.typed);
    const std::string& stored =
        c.mode == TwoFactorMode::RecoveryCode ? screen.phase.recovery_code : screen.phase.code;
    EXPECT_EQ(stored, c.kept);
    // One more frame checks that the edit buffer was rewritten to the filtered text, not left with
    // the raw input.
    screen.harness.run_frames(1);
    EXPECT_EQ(edit_buffer_text(), c.kept) << "the field shows what was kept";
  }
}

TEST(TwoFactorScreen, ValidatesBeforeStartingOneVerification) {
  struct Case {
    TwoFactorMode mode;
    const char* code;
    std::optional<std::string> error;
  };
  // Five digits and an empty authenticator code both fail. An empty recovery code fails, but
  // "abc123" passes, so the recovery check shown here only requires some input.
  const Case cases[] = {
      {TwoFactorMode::AuthenticatorCode, "12345", "Enter all 6 digits"},
      {TwoFactorMode::AuthenticatorCode, "", "Enter all 6 digits"},
      {TwoFactorMode::RecoveryCode, "", "Enter your recovery code"},
      {TwoFactorMode::RecoveryCode, "abc123", std::nullopt},
      {TwoFactorMode::AuthenticatorCode, "123456", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TwoFactorScreen screen;
    screen.phase.mode = c.mode;
    (c.mode == TwoFactorMode::RecoveryCode ? screen.phase.recovery_code : screen.phase.code) =
        c.code;
    // A stale error shows that an invalid submit replaces it and a valid one clears it.
    screen.phase.error = "old error";
    screen.harness.click(ItemKind::Button, "Verify and connect");
    if (c.error) {
      EXPECT_EQ(screen.phase.error, c.error);
      EXPECT_FALSE(screen.phase.verifying);
      EXPECT_TRUE(screen.started.empty()) << "invalid input never reaches the broker";
      const ui::DrawnItem* line = screen.harness.find(ItemKind::Text, *c.error);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->colour, ui::colours::danger);
      continue;
    }
    EXPECT_TRUE(screen.phase.verifying);
    EXPECT_EQ(screen.phase.error, std::nullopt);
    ASSERT_EQ(screen.started.size(), 1u);
    EXPECT_EQ(screen.started[0].server, "https://broker.test");
    EXPECT_EQ(screen.started[0].challenge, "ch-1");
    EXPECT_EQ(screen.started[0].code, c.code);
    EXPECT_EQ(screen.started[0].kind, c.mode);

    // While verifying: the button is disabled, the links still work.
    screen.harness.run_frames(1);
    const ui::DrawnItem* busy = screen.harness.find(ItemKind::Button, "Verifying\u2026");
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->enabled);
    // Clicking the disabled button must not start a second verification; the count stays at 1.
    screen.harness.click(ItemKind::Button, "Verifying\u2026");
    EXPECT_EQ(screen.started.size(), 1u);
    const char* switch_link = c.mode == TwoFactorMode::RecoveryCode
                                  ? "Use authenticator app instead"
                                  : "Use a recovery code instead";
    // The mode link stays active during a verification and flips the mode, but `verifying` is left
    // true.
    screen.harness.click(ItemKind::Link, switch_link);
    EXPECT_NE(screen.phase.mode, c.mode);
    EXPECT_TRUE(screen.phase.verifying);
  }
}

TEST(TwoFactorScreen, SwitchingModeClearsInputsAndErrorButKeepsTheCount) {
  TwoFactorScreen screen;
  screen.phase.code = "123";
  screen.phase.recovery_code = "abc";
  screen.phase.error = "Code didn't match \u2014 try again";
  screen.phase.failed_attempts = 4;
  screen.harness.click(ItemKind::Link, "Use a recovery code instead");
  EXPECT_EQ(screen.phase.mode, TwoFactorMode::RecoveryCode);
  EXPECT_EQ(screen.phase.code, "");
  EXPECT_EQ(screen.phase.recovery_code, "");
  EXPECT_EQ(screen.phase.error, std::nullopt);
  // The failed-attempt count survives the mode switch, unlike the inputs and the error.
  EXPECT_EQ(screen.phase.failed_attempts, 4);
}

// The field keeps focus while the task empties `code` between frames. The field must then show the
// empty code instead of writing its own "123" back, so the next key gives "4" rather than "1234".
TEST(TwoFactorScreen, ACodeEmptiedByTheTaskShowsEmptyWhileTheFieldKeepsFocus) {
  TwoFactorScreen screen;
  screen.harness.type_into("6-digit code", "123");
  ASSERT_EQ(screen.phase.code, "123");
  // What the verify task writes for a rejection, between two frames.
  screen.phase.code.clear();
  screen.phase.error = "Code didn't match \u2014 try again";
  screen.harness.run_frames(1);
  EXPECT_EQ(edit_buffer_text(), "") << "the focused field shows the emptied code";
  EXPECT_EQ(screen.phase.code, "") << "the old text is not written back";
  // Typed without a click because the field still has the keyboard.
  ImGui::GetIO().AddInputCharactersUTF8("4");
  screen.harness.run_frames(1);
  EXPECT_EQ(screen.phase.code, "4");
  EXPECT_TRUE(screen.harness.shows_text("Code didn't match \u2014 try again"));
}

// After the send, the submitted code must be gone from the toolkit's edit buffer and its undo
// history, where `undo_point` 0 means no undo records remain.
TEST(TwoFactorScreen, TheSentCodeLeavesTheToolkitsEditBuffer) {
  TwoFactorScreen screen;
  screen.harness.type_into("6-digit code", "987654");
  screen.harness.click(ItemKind::Button, "Verify and connect");
  ASSERT_EQ(screen.started.size(), 1u);
  EXPECT_EQ(edit_buffer_text().find("987654"), std::string::npos);
  const ImGuiInputTextState& edit = GImGui->InputTextState;
  EXPECT_EQ(edit.Stb.undostate.undo_point, 0) << "nor in its undo history";
}

TEST(TwoFactorScreen, CancelReturnsToAFreshSignInForm) {
  TwoFactorScreen screen;
  screen.phase.verifying = true;
  screen.harness.click(ItemKind::Link, "Cancel");
  ASSERT_TRUE(screen.requested.has_value());
  UiPhase::Login expected;
  expected.server = core::broker::default_broker_url();
  EXPECT_EQ(std::get<UiPhase::Login>(screen.requested->value), expected);
}

// Through the frame loop: the screen of the phase, the next-phase slot, and a real verify
// task on the runtime whose broker cannot be reached.
TEST(TwoFactorScreen, TheFrameLoopRunsTheVerificationOnTheRuntime) {
  // Unlike the screen-only fixture, this runs the app's frame loop with the shared UI phase and a
  // real runtime, so a click starts an actual verify task.
  testing::AppDriver driver{UiPhase(fresh_phase())};
  auto runtime = core::platform::Runtime::create(1, 1);
  ASSERT_TRUE(runtime.has_value());
  driver.app().runtime = *runtime;
  // Port 1 on loopback is used so the task's connection to the broker fails.
  std::get<UiPhase::TwoFactor>(driver.shared_ui().lock()->value).server = "http://127.0.0.1:1";
  driver.frame();
  driver.harness().type_into("6-digit code", "123456");
  driver.harness().click(ItemKind::Button, "Verify and connect");
  std::optional<std::string> error;
  // Polls for at most 500 × 20 ms = 10 s until the task clears `verifying`, and takes the error it
  // wrote into the shared phase.
  for (int i = 0; i < 500 && !error; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto phase = driver.shared_ui().snapshot();
    const auto& two_factor = std::get<UiPhase::TwoFactor>(phase.value);
    if (!two_factor.verifying) error = two_factor.error;
  }
  ASSERT_TRUE(error.has_value());
  // `rfind(prefix, 0) == 0` checks that the error begins with the prefix; the rest is the
  // transport's own message.
  EXPECT_EQ(error->rfind("verify: broker unreachable: ", 0), 0u) << *error;
  // One frame draws the phase the task edited, showing the error and the re-enabled button.
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text(*error));
  EXPECT_NE(driver.harness().find(ItemKind::Button, "Verify and connect"), nullptr);

  driver.harness().click(ItemKind::Link, "Cancel");
  EXPECT_TRUE(driver.shared_ui().snapshot().is<UiPhase::Login>());
  // The app's handle on the runtime is dropped before the runtime is stopped.
  driver.app().runtime.reset();
  (*runtime)->stop();
}

}  // namespace
}  // namespace hollesmirn::native
