// The sign-in, connecting and signed-out screens, driven through the whole frame loop.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <variant>

#include "app_driver.hpp"
#include "core/broker/service_addresses.hpp"
#include "native/ui/kit/colours.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::UiPhase;
using testing::AppDriver;
using testing::UiHarness;
using ui::ItemKind;
using window_input::Key;

UiPhase login_with(std::string server, std::string username, std::string password) {
  UiPhase::Login login;
  login.server = std::move(server);
  login.username = std::move(username);
  login.password = std::move(password);
  return UiPhase(std::move(login));
}

TEST(SignInScreen, StartsWithTheDefaultBrokerAndAnEmptyForm) {
  AppDriver driver(initial_login_phase());
  EXPECT_TRUE(driver.frame().empty()) << "the first frame keeps the window as created";
  auto& harness = driver.harness();
  const ui::DrawnItem* title = harness.find(ItemKind::Text, "Hollesmirn Client");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->size, 38.0f);
  EXPECT_EQ(title->face, ui::FontFace::Bold);
  EXPECT_EQ(title->colour, ui::colours::brand);
  for (const char* shown : {"Your private Hollesmirn workspace", "Server", "Username", "Password",
                            "Screen", "This screen", "Forgot password?"}) {
    EXPECT_TRUE(harness.shows_text(shown)) << shown;
  }
  EXPECT_NE(harness.find(ItemKind::Image, ""), nullptr) << "logo";
  EXPECT_NE(harness.find(ItemKind::CheckBox, "Remember this device"), nullptr);
  EXPECT_NE(harness.find(ItemKind::Button, "Connect"), nullptr);
  EXPECT_NE(harness.find(ItemKind::Button, "Hollesmirn Client"), nullptr) << "top bar menu";

  EXPECT_EQ(std::get<UiPhase::Login>(driver.shared_ui().snapshot().value),
            std::get<UiPhase::Login>(login_with(core::broker::default_broker_url(), "", "").value));
}

TEST(SignInScreen, TheColumnIsCentredAndKeepsItsWidthInANarrowWindow) {
  const struct {
    float window_width;
    float column_left;  // the 48-point panel margin plus the side space
  } cases[] = {{520.0f, 80.0f}, {700.0f, 170.0f}, {400.0f, 48.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window_width);
    AppDriver driver(initial_login_phase(), false, ImVec2(c.window_width, 700.0f));
    driver.harness().run_frames(2);
    const ui::DrawnItem* server = driver.harness().find(ItemKind::TextField, "Server");
    ASSERT_NE(server, nullptr);
    EXPECT_FLOAT_EQ(server->min.x, c.column_left);
    EXPECT_FLOAT_EQ(server->max.x - server->min.x, 360.0f);
  }
}

// A window shorter than the compact one (a maximised window on a short monitor) keeps the form
// down to Connect in view, first with smaller margins, then without the logo, then with tighter
// spaces; the compact window keeps its whole header. Shorter still, the screen scrolls to
// Connect.
TEST(SignInScreen, TheFormDownToConnectFitsAShortWindow) {
  const struct {
    float height;
    bool logo;
    bool scrolls;
  } cases[] = {{700.0f, true, false},
               {581.0f, true, false},
               {540.0f, false, false},
               {484.0f, false, false},
               {400.0f, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    AppDriver driver(initial_login_phase(), true, ImVec2(960.0f, c.height));
    driver.harness().run_frames(3);
    const ui::DrawnItem* connect = driver.harness().find(ItemKind::Button, "Connect");
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->max.y <= c.height, !c.scrolls);
    EXPECT_EQ(driver.harness().find(ItemKind::Image, "") != nullptr, c.logo);
    if (c.scrolls) {
      const ImGuiWindow* screen = ImGui::FindWindowByName("##screen");
      ASSERT_NE(screen, nullptr);
      EXPECT_GE(screen->ScrollMax.y, connect->max.y - c.height) << "Connect out of reach";
    }
  }
}

TEST(SignInScreen, TypedTextReachesTheBoundFields) {
  AppDriver driver(login_with("", "", ""));
  driver.frame();
  driver.harness().type_into("Server", "https://broker.test");
  driver.harness().type_into("Username", "ada");
  driver.harness().type_into("Password", "s3cret \u00e9");
  const auto phase = driver.shared_ui().snapshot();
  const auto& login = std::get<UiPhase::Login>(phase.value);
  EXPECT_EQ(login.server, "https://broker.test");
  EXPECT_EQ(login.username, "ada");
  EXPECT_EQ(login.password, "s3cret \u00e9");
  EXPECT_FALSE(driver.harness().shows_text("s3cret \u00e9")) << "the password is masked";
}

struct ConnectCase {
  const char* name;
  std::string server;
  std::string username;
  std::string password;
  std::optional<std::string> error;  // none: the form is sent
};

TEST(SignInScreen, ConnectValidatesInOrderAndSendsTrimmedFields) {
  const ConnectCase cases[] = {
      {"blank user name", "https://b", " \t ", "pw", "Username and password required"},
      {"empty password before empty server", "", "ada", "", "Username and password required"},
      {"blank server", " \u3000 ", "ada", "pw", "Server is required"},
      {"valid, trimmed", " https://b \n", "\u00a0ada ", "  ", std::nullopt},
  };
  for (const ConnectCase& c : cases) {
    SCOPED_TRACE(c.name);
    UiPhase::Login form =
        std::get<UiPhase::Login>(login_with(c.server, c.username, c.password).value);
    form.error = "old error";
    form.info = "old info";
    form.remember_device = true;
    form.all_screens = true;
    AppDriver driver{UiPhase(form)};
    driver.frame();
    driver.harness().click(ItemKind::Button, "Connect");
    const auto phase = driver.shared_ui().snapshot();
    if (c.error) {
      const auto& login = std::get<UiPhase::Login>(phase.value);
      EXPECT_EQ(login.error, c.error);
      EXPECT_EQ(login.password, c.password) << "nothing else changes";
      driver.frame();
      const ui::DrawnItem* line = driver.harness().find(ItemKind::Text, *c.error);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->colour, ui::colours::danger);
    } else {
      UiPhase::Connecting sent;
      sent.server = "https://b";
      sent.username = "ada";
      sent.password = "  ";
      sent.remember_device = true;
      sent.all_screens = true;
      EXPECT_EQ(std::get<UiPhase::Connecting>(phase.value), sent);
      driver.frame();
      EXPECT_TRUE(driver.harness().shows_text("Connecting to https://b\u2026"));
      EXPECT_NE(driver.harness().find(ItemKind::Spinner, ""), nullptr);
      EXPECT_EQ(driver.harness().find(ItemKind::Button, "Connect"), nullptr);
    }
  }
}

TEST(SignInScreen, TheConnectingScreenNeverShowsAPasswordInTheAddress) {
  UiPhase::Connecting connecting;
  connecting.server = "https://ada:hunter2@b.example/";
  AppDriver driver{UiPhase(connecting)};
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text("Connecting to https://b.example/\u2026"));
  EXPECT_FALSE(driver.harness().shows_text("Connecting to https://ada:hunter2@b.example/\u2026"));
}

TEST(SignInScreen, RejectedPasswordComesBackWithTheErrorAndTheOtherFields) {
  AppDriver driver(login_with("https://b", "ada", "wrong"));
  driver.frame();
  driver.harness().click(ItemKind::Button, "Connect");
  ASSERT_TRUE(driver.shared_ui().snapshot().is<UiPhase::Connecting>());
  // What the connect task writes for HTTP 401.
  UiPhase rejected = login_with("https://b", "ada", "");
  std::get<UiPhase::Login>(rejected.value).error = "Username or password is incorrect";
  driver.shared_ui().replace(std::move(rejected));
  driver.frame();
  const ui::DrawnItem* error =
      driver.harness().find(ItemKind::Text, "Username or password is incorrect");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->colour, ui::colours::danger);

  driver.harness().type_into("Password", "right");
  driver.harness().click(ItemKind::Button, "Connect");
  const auto phase = driver.shared_ui().snapshot();
  ASSERT_TRUE(phase.is<UiPhase::Connecting>()) << "a valid Connect clears the error";
  EXPECT_EQ(std::get<UiPhase::Connecting>(phase.value).password, "right");
  const ImGuiInputTextState& edit = GImGui->InputTextState;
  EXPECT_EQ(std::string(edit.TextA.Data ? edit.TextA.Data : "").find("right"), std::string::npos)
      << "the sent password is gone from the toolkit's edit buffer";
}

TEST(SignInScreen, ScreenChoiceAndForgotPasswordKeepTheFormAsTyped) {
  AppDriver driver(login_with(" https://b ", " ada ", "pw"));
  driver.frame();
  driver.harness().click(ItemKind::Combo, "Screen");
  driver.harness().click(ItemKind::Button, "All screens");
  EXPECT_TRUE(std::get<UiPhase::Login>(driver.shared_ui().snapshot().value).all_screens);
  driver.harness().run_frames(2);
  EXPECT_TRUE(driver.harness().shows_text("All screens"));

  driver.harness().click(ItemKind::Link, "Forgot password?");
  const auto phase = driver.shared_ui().snapshot();
  UiPhase::PasswordReset expected;
  expected.server = " https://b ";
  expected.username = " ada ";
  EXPECT_EQ(std::get<UiPhase::PasswordReset>(phase.value), expected);
}

// By keyboard alone: Tab and Shift+Tab go through every control in reading order, a field
// is entered with its text kept, Space works the control reached and Enter sends nothing.
TEST(SignInScreen, EveryControlIsReachedByTabAndWorkedBySpace) {
  AppDriver driver(initial_login_phase());
  driver.harness().run_frames(3);  // the caret starts in Username
  UiHarness& keys = driver.harness();
  const auto form = [&] { return std::get<UiPhase::Login>(driver.shared_ui().snapshot().value); };

  keys.press_key(Key::Tab, true);  // Server: Space adds to the address rather than replacing it
  keys.press_key(Key::Space, false, " ");
  EXPECT_EQ(form().server, core::broker::default_broker_url() + " ");
  keys.press_key(Key::Backspace);
  keys.press_key(Key::Tab);
  keys.type("ada");
  keys.press_key(Key::Tab);
  keys.type("pw");
  keys.press_key(Key::Enter);
  EXPECT_TRUE(std::holds_alternative<UiPhase::Login>(driver.shared_ui().snapshot().value));
  EXPECT_FALSE(form().error);
  keys.press_key(Key::Tab);  // Remember this device
  keys.press_key(Key::Space, false, " ");
  EXPECT_TRUE(form().remember_device);
  keys.press_key(Key::Tab);  // Screen: Space opens the list, the arrows and Space choose
  keys.press_key(Key::Space, false, " ");
  keys.press_key(Key::ArrowDown);
  keys.press_key(Key::Space, false, " ");
  EXPECT_TRUE(form().all_screens);
  keys.press_key(Key::Tab);        // Connect
  keys.press_key(Key::Tab);        // Forgot password?
  keys.press_key(Key::Tab, true);  // back to Connect
  keys.press_key(Key::Space, false, " ");

  const auto phase = driver.shared_ui().snapshot();
  ASSERT_TRUE(std::holds_alternative<UiPhase::Connecting>(phase.value));
  const auto& sent = std::get<UiPhase::Connecting>(phase.value);
  EXPECT_EQ(sent.server, core::broker::default_broker_url());
  EXPECT_EQ(sent.username, "ada");
  EXPECT_EQ(sent.password, "pw");
  EXPECT_TRUE(sent.remember_device);
  EXPECT_TRUE(sent.all_screens);
}

TEST(SignInScreen, TheLinksOfTheOtherScreensAreReachedByTab) {
  struct Case {
    const char* name;
    UiPhase phase;
    int tabs;  // to the screen's last control, its way back to the sign-in form
  };
  UiPhase::TwoFactor two_factor;
  two_factor.server = "https://b";
  two_factor.username = "ada";
  UiPhase::PasswordReset reset;  // step 1: Server, Username, Continue, Back to login
  reset.server = "https://b";
  reset.username = "ada";
  Case cases[] = {
      // The code, Verify and connect, the mode link, Cancel.
      {"second factor", UiPhase(two_factor), 4},
      {"password reset", UiPhase(reset), 4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppDriver driver(std::move(c.phase));
    driver.frame();
    for (int i = 0; i < c.tabs; ++i) driver.harness().press_key(Key::Tab);
    driver.harness().press_key(Key::Space, false, " ");
    EXPECT_TRUE(std::holds_alternative<UiPhase::Login>(driver.shared_ui().snapshot().value));
  }
}

TEST(SignedOutScreen, NamesNormalEndsAndShowsOtherReasonsAsTheyAre) {
  struct Case {
    std::string reason;
    const char* heading;
    const char* text;
  };
  const Case cases[] = {
      {"user disconnect", "Signed out",
       "Your workspace session has ended. Sign in again to reconnect."},
      {"Your workspace session has ended.", "Signed out",
       "Your workspace session has ended. Sign in again to reconnect."},
      {"User disconnect", "Disconnected", "User disconnect"},
      {"Your workspace session has ended. ", "Disconnected", "Your workspace session has ended. "},
      {"login: broker unreachable: timeout", "Disconnected", "login: broker unreachable: timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    AppDriver driver{UiPhase(UiPhase::SignedOut{c.reason})};
    driver.frame();
    const ui::DrawnItem* heading = driver.harness().find(ItemKind::Text, c.heading);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->colour,
              std::string(c.heading) == "Signed out" ? ui::colours::brand : ui::colours::danger);
    EXPECT_TRUE(driver.harness().shows_text(c.text));
  }
}

TEST(SignedOutScreen, NamesTheTransfersTheSessionLeftUnfinished) {
  UiPhase::SignedOut ended{"Your workspace session has ended."};
  for (int i = 0; i < 10; ++i) {
    ended.unfinished_transfers.push_back("Upload not finished: f" + std::to_string(i) + ".bin");
  }
  AppDriver driver{UiPhase(ended)};
  driver.frame();
  // Below the usual end, each in the danger colour; beyond eight, a count.
  EXPECT_TRUE(
      driver.harness().shows_text("Your workspace session has ended. Sign in again to reconnect."));
  for (int i = 0; i < 8; ++i) {
    const ui::DrawnItem* line = driver.harness().find(
        ItemKind::Text, "Upload not finished: f" + std::to_string(i) + ".bin");
    ASSERT_NE(line, nullptr) << i;
    EXPECT_EQ(line->colour, ui::colours::danger);
  }
  EXPECT_FALSE(driver.harness().shows_text("Upload not finished: f8.bin"));
  EXPECT_TRUE(driver.harness().shows_text("2 more transfer(s) not finished"));
  EXPECT_NE(driver.harness().find(ItemKind::Button, "Back to login"), nullptr);
}

TEST(SignedOutScreen, BackToLoginRestoresTheDefaultAddress) {
  AppDriver driver{UiPhase(UiPhase::SignedOut{"session: broker error: 500"})};
  driver.frame();
  driver.harness().click(ItemKind::Button, "Back to login");
  EXPECT_EQ(std::get<UiPhase::Login>(driver.shared_ui().snapshot().value),
            std::get<UiPhase::Login>(login_with(core::broker::default_broker_url(), "", "").value));
}

}  // namespace
}  // namespace hollesmirn::native
