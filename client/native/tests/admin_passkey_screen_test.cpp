// The admin-passkey screen: its texts in both stages, opening the console, and the way back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_driver.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/shell/panels.hpp"
#include "native/ui/sign_in/admin_passkey_screen.hpp"
#include "test_files.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::UiPhase;
using testing::UiHarness;
using ui::ItemKind;

// Tests the admin-passkey screen in two ways: alone through AdminScreen, where a lambda records
// each address and returns a chosen result in place of a browser, and through the full AppDriver,
// where a shell script named xdg-open is found on a private PATH. They check both stages' texts,
// the line shown when the opener cannot start, the outcome reported only after the opener process
// ends, and the return to the login phase. passkey_phase gives a server with surrounding spaces,
// so Back to login can be shown to carry it over untouched.
constexpr const char* kConsole = "https://admin.example.test/console";

UiPhase::AdminPasskey passkey_phase(bool registration_required) {
  UiPhase::AdminPasskey phase;
  phase.server = " https://broker.test ";
  phase.username = "root-ada";
  phase.admin_url = kConsole;
  phase.registration_required = registration_required;
  return phase;
}

// The screen alone, with a browser that records what it was asked to open.
struct AdminScreen {
  // Keeps the phase and the opener's result, then runs two frames so the screen's items exist
  // before any lookup.
  explicit AdminScreen(bool registration_required, Expected<void, std::string> browser_result = {})
      : phase(passkey_phase(registration_required)), result(std::move(browser_result)) {
    harness.run_frames(2);
  }

  UiPhase::AdminPasskey phase;
  Expected<void, std::string> result;
  std::vector<std::string> opened;
  ui::NextPhase requested;
  // Declared last so phase, result and opened are initialised before the constructor's frames run
  // this lambda; each frame draws the screen in a whole-window panel.
  UiHarness harness{[this] {
    ui::CentralPanel panel(ui::PanelArea::whole_window(), "##screen", ui::colours::light, 48.0f);
    ui::NextPhase next;
    ui::draw_admin_passkey_screen(
        std::nullopt, phase, next,
        [this](std::string_view url,
               const core::platform::OpenerEnded&) -> Expected<void, std::string> {
          opened.emplace_back(url);
          return result;
        },
        {});
    // Only a non-empty request overwrites requested, so it keeps the last phase the screen asked
    // for.
    if (next) requested = std::move(next);
  }};
};

TEST(AdminPasskeyScreen, ShowsTheStageTheAccountAndTheConsoleAddress) {
  for (bool registration : {true, false}) {
    SCOPED_TRACE(registration);
    AdminScreen screen(registration);
    auto& harness = screen.harness;
    const char* title =
        registration ? "Admin passkey registration required" : "Admin passkey required";
    const ui::DrawnItem* heading = harness.find(ItemKind::Text, title);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->size, 28.0f);
    EXPECT_EQ(heading->colour, ui::colours::brand);
    EXPECT_TRUE(harness.shows_text(
        "root-ada is a privileged account. Complete the FIDO2/WebAuthn ceremony in the "
        "Hollesmirn admin console, then return here and sign in again."));
    const ui::DrawnItem* address = harness.find(ItemKind::Text, kConsole);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->colour, ui::colours::accent);
    EXPECT_EQ(address->size, 12.0f);
    const ui::DrawnItem* open = harness.find(ItemKind::Button, "Open admin console");
    ASSERT_NE(open, nullptr);
    // The button spans at least 420 pixels.
    EXPECT_GE(open->max.x - open->min.x, 420.0f);
    EXPECT_NE(harness.find(ItemKind::Button, "Back to login"), nullptr);
  }
}

TEST(AdminPasskeyScreen, AnOpenerThatCannotStartIsReportedAtOnce) {
  AdminScreen screen(false, unexpected(std::string("xdg-open not found")));
  screen.phase.info = "Admin console opened in your browser.";  // from an earlier click
  screen.harness.click(ItemKind::Button, "Open admin console");
  EXPECT_EQ(screen.opened, std::vector<std::string>{kConsole});
  const char* info = "Could not open browser: xdg-open not found";
  // A failed start replaces the earlier info at once, within the click itself.
  EXPECT_EQ(screen.phase.info, info);
  screen.harness.run_frames(1);
  const ui::DrawnItem* line = screen.harness.find(ItemKind::Text, info);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, ui::colours::ink);
  EXPECT_NE(screen.harness.find(ItemKind::Button, "Open admin console"), nullptr)
      << "the screen stays usable";

  // A started opener has said nothing yet: no outcome is shown, the earlier one included.
  screen.result = {};
  // A successful start clears info, since the opener's outcome is not known yet.
  screen.harness.click(ItemKind::Button, "Open admin console");
  EXPECT_FALSE(screen.phase.info.has_value());
}

// The real opener program, a stand-in xdg-open on a private PATH: the screen says the console
// opened only when the opener ended with success.
TEST(AdminPasskeyScreen, ReportsWhatTheOpenerProgramDid) {
  testing::ScratchFolder bin;
  // The script writes its first argument into this file, so the test can see which address it
  // received.
  const std::string recorded = (bin / "opened").string();
  struct Case {
    std::optional<std::string> opener;  // the stand-in's body; none: no opener at all
    const char* info;
  };
  const Case cases[] = {
      {"printf '%s' \"$1\" > '" + recorded + "'; exit 0", "Admin console opened in your browser."},
      {"printf '%s' \"$1\" > '" + recorded + "'; exit 4",
       "Could not open browser: xdg-open failed (exit status: 4)"},
      {std::nullopt, "Could not open browser: xdg-open not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    // Leftovers from the previous case are removed, so the last case truly has no xdg-open and
    // each case reads a fresh record.
    std::filesystem::remove(bin / "xdg-open");
    std::filesystem::remove(recorded);
    if (c.opener) testing::write_executable(bin / "xdg-open", "#!/bin/sh\n" + *c.opener + "\n");
    // PATH holds only the scratch folder, so the only xdg-open the client can find is the script
    // written above.
    testing::ScopedVariable path("PATH", bin.path().c_str());
    testing::AppDriver driver{UiPhase(passkey_phase(false))};
    driver.frame();
    driver.harness().click(ItemKind::Button, "Open admin console");
    std::optional<std::string> info;
    // The opener runs apart from the frame loop, so info is polled up to 500 times at 10 ms, about
    // five seconds, until the phase reports an outcome.
    for (int wait = 0; wait < 500 && !info; ++wait) {
      info = std::get<UiPhase::AdminPasskey>(driver.shared_ui().snapshot().value).info;
      if (!info) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(info, c.info);
    if (c.opener) {
      // The script was handed the console address as its argument.
      EXPECT_EQ(testing::read_file(recorded), kConsole);
    }
    // One more frame draws the updated info line.
    driver.frame();
    EXPECT_TRUE(driver.harness().shows_text(c.info));
  }
}

TEST(AdminPasskeyScreen, BackToLoginKeepsServerAndUserName) {
  testing::AppDriver driver{UiPhase(passkey_phase(true))};
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text("Admin passkey registration required"));
  driver.harness().click(ItemKind::Button, "Back to login");
  UiPhase::Login expected;
  // The server keeps its surrounding spaces, exactly as the passkey phase held it.
  expected.server = " https://broker.test ";
  expected.username = "root-ada";
  EXPECT_EQ(std::get<UiPhase::Login>(driver.shared_ui().snapshot().value), expected);
}

}  // namespace
}  // namespace hollesmirn::native
