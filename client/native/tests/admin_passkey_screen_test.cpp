// The admin-passkey screen: its texts in both stages, opening the console, and the way back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_driver.hpp"
#include "ui/kit/colours.hpp"
#include "ui/shell/panels.hpp"
#include "ui/sign_in/admin_passkey_screen.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using core::UiPhase;
using testing::UiHarness;
using ui::ItemKind;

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
  explicit AdminScreen(bool registration_required, Expected<void, std::string> browser_result = {})
      : phase(passkey_phase(registration_required)), result(std::move(browser_result)) {
    harness.run_frames(2);
  }

  UiPhase::AdminPasskey phase;
  Expected<void, std::string> result;
  std::vector<std::string> opened;
  ui::NextPhase requested;
  UiHarness harness{[this] {
    ui::CentralPanel panel(ui::PanelArea::whole_window(), "##screen", ui::colours::light, 48.0f);
    ui::NextPhase next;
    ui::draw_admin_passkey_screen(std::nullopt, phase, next,
                                  [this](std::string_view url) -> Expected<void, std::string> {
                                    opened.emplace_back(url);
                                    return result;
                                  });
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
    EXPECT_GE(open->max.x - open->min.x, 420.0f);
    EXPECT_NE(harness.find(ItemKind::Button, "Back to login"), nullptr);
  }
}

TEST(AdminPasskeyScreen, ReportsWhetherTheBrowserOpened) {
  struct Case {
    Expected<void, std::string> result;
    const char* info;
  };
  const Case cases[] = {
      {{}, "Admin console opened in your browser."},
      {unexpected(std::string("xdg-open: No such file or directory")),
       "Could not open browser: xdg-open: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    AdminScreen screen(false, c.result);
    screen.harness.click(ItemKind::Button, "Open admin console");
    EXPECT_EQ(screen.opened, std::vector<std::string>{kConsole});
    EXPECT_EQ(screen.phase.info, c.info);
    screen.harness.run_frames(1);
    const ui::DrawnItem* line = screen.harness.find(ItemKind::Text, c.info);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->colour, ui::colours::ink);
    EXPECT_NE(screen.harness.find(ItemKind::Button, "Open admin console"), nullptr)
        << "the screen stays usable";
  }
}

TEST(AdminPasskeyScreen, BackToLoginKeepsServerAndUserName) {
  testing::AppDriver driver{UiPhase(passkey_phase(true))};
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text("Admin passkey registration required"));
  driver.harness().click(ItemKind::Button, "Back to login");
  UiPhase::Login expected;
  expected.server = " https://broker.test ";
  expected.username = "root-ada";
  EXPECT_EQ(std::get<UiPhase::Login>(driver.shared_ui().snapshot().value), expected);
}

}  // namespace
}  // namespace hollesmirn::native
