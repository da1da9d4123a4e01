// Where the sign-in form puts the caret, and that its lines below Connect keep the column in
// place, driven through the whole frame loop.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "app_driver.hpp"
#include "native/ui/sign_in/login_screen.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::UiPhase;
using testing::AppDriver;
using ui::ItemKind;
using ui::LoginField;

UiPhase::Login form(std::string server, std::string username, std::string password) {
  UiPhase::Login login;
  login.server = std::move(server);
  login.username = std::move(username);
  login.password = std::move(password);
  return login;
}

UiPhase::Login login_of(AppDriver& driver) {
  return std::get<UiPhase::Login>(driver.shared_ui().snapshot().value);
}

// What the connect task writes when the broker refuses the password.
UiPhase rejected(const UiPhase::Login& sent) {
  UiPhase::Login back = form(sent.server, sent.username, "");
  back.error = "Username or password is incorrect";
  return UiPhase(std::move(back));
}

TEST(SignInFocus, TheFirstFieldToFillIsTheFirstEmptyOneElseThePassword) {
  const struct {
    UiPhase::Login login;
    LoginField want;
  } cases[] = {
      {form("", "", ""), LoginField::Server},
      {form(" \u3000", "ada", "pw"), LoginField::Server},
      {form("https://b", "", ""), LoginField::Username},
      {form("https://b", " \t", "pw"), LoginField::Username},
      {form("https://b", "ada", ""), LoginField::Password},
      {form("https://b", "ada", "pw"), LoginField::Password},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.login.server + "|" + c.login.username + "|" + c.login.password);
    EXPECT_EQ(ui::first_field_to_fill(c.login), c.want);
  }
}

// Typing straight away, without a click, fills the first field to fill; the V1 features
// window shown over the form at a first start does not take the keys.
TEST(SignInFocus, KeysTypedAtStartFillTheFirstFieldToFill) {
  const struct {
    const char* what;
    UiPhase::Login login;
    bool features_window;
    std::string UiPhase::Login::*filled;
  } cases[] = {
      {"server given", form("https://b", "", ""), false, &UiPhase::Login::username},
      {"first start", form("https://b", "", ""), true, &UiPhase::Login::username},
      {"no server", form("", "", ""), false, &UiPhase::Login::server},
      {"user name given", form("https://b", "ada", ""), false, &UiPhase::Login::password},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppDriver driver(UiPhase(c.login), !c.features_window);
    driver.harness().run_frames(3);
    if (c.features_window) {
      ASSERT_NE(ImGui::FindWindowByName("V1 features"), nullptr);
      ASSERT_TRUE(ImGui::FindWindowByName("V1 features")->Active);
    }
    driver.harness().type("x");
    const UiPhase::Login now = login_of(driver);
    EXPECT_EQ(now.*c.filled, c.login.*c.filled + "x");
    UiPhase::Login others = now;
    others.*c.filled = c.login.*c.filled;
    EXPECT_EQ(others, c.login) << "no other field took the keys";
  }
}

// After a refused password the caret is in the emptied password field, whether or not a
// frame of the connecting screen came in between; after a form the button refused, in the
// field its error names.
TEST(SignInFocus, TheCaretGoesBackToTheFieldToFillAfterConnect) {
  for (const bool connecting_frame : {true, false}) {
    SCOPED_TRACE(connecting_frame);
    AppDriver driver(UiPhase(form("https://b", "ada", "wrong")));
    driver.harness().run_frames(2);
    driver.harness().click(ItemKind::Button, "Connect");
    const auto sent = driver.shared_ui().snapshot();
    ASSERT_TRUE(sent.is<UiPhase::Connecting>());
    if (connecting_frame) driver.frame();
    driver.shared_ui().replace(rejected(form("https://b", "ada", "")));
    driver.harness().run_frames(3);
    driver.harness().type("right");
    const UiPhase::Login back = login_of(driver);
    EXPECT_EQ(back.password, "right");
    EXPECT_EQ(back.username, "ada");
  }

  AppDriver driver(UiPhase(form("https://b", "", "")));
  driver.harness().run_frames(2);
  driver.harness().type_into("Password", "pw");
  driver.harness().click(ItemKind::Button, "Connect");
  ASSERT_EQ(login_of(driver).error, "Username and password required");
  driver.harness().run_frames(3);
  driver.harness().type("ada");
  EXPECT_EQ(login_of(driver).username, "ada");
  EXPECT_EQ(login_of(driver).password, "pw");
}

// The second-factor screen: the caret waits in the code field, and comes back to it after a
// switch to the recovery code.
TEST(SignInFocus, TheSecondFactorCodeTakesKeysTypedAtOnce) {
  UiPhase::TwoFactor two_factor;
  two_factor.server = "https://b";
  two_factor.username = "ada";
  AppDriver driver{UiPhase(two_factor)};
  driver.harness().run_frames(3);
  driver.harness().type("123456");
  const auto typed = driver.shared_ui().snapshot();
  EXPECT_EQ(std::get<UiPhase::TwoFactor>(typed.value).code, "123456");

  driver.harness().click(ItemKind::Link, "Use a recovery code instead");
  driver.harness().run_frames(3);
  driver.harness().type("abcd1234");
  const auto recovery = driver.shared_ui().snapshot();
  EXPECT_EQ(std::get<UiPhase::TwoFactor>(recovery.value).recovery_code, "abcd1234");
}

struct FormPlace {
  float column_left;
  float bottom;  // of the lowest item drawn, unscrolled
  bool scroll_bar;
};

FormPlace place_of(AppDriver& driver) {
  FormPlace place{};
  const ui::DrawnItem* server = driver.harness().find(ItemKind::TextField, "Server");
  EXPECT_NE(server, nullptr);
  if (server != nullptr) place.column_left = server->min.x;
  const ImGuiWindow& screen = *ImGui::FindWindowByName("##screen");
  for (const ui::DrawnItem& item : driver.harness().items()) {
    place.bottom = std::max(place.bottom, item.max.y + screen.Scroll.y);
  }
  place.scroll_bar = screen.ScrollbarY;
  return place;
}

// The error and information lines under Connect fit the compact window, which shows no
// scroll bar for them; in the smallest window, where both together do not fit, the bar
// comes but the column stays where it was.
TEST(SignInFocus, TheLinesUnderConnectLeaveTheColumnInPlace) {
  for (const float height : {700.0f, 680.0f}) {
    SCOPED_TRACE(height);
    std::optional<FormPlace> bare;
    for (int lines = 0; lines < 4; ++lines) {
      SCOPED_TRACE(lines);
      UiPhase::Login login = form("https://b", "ada", "");
      if ((lines & 1) != 0) login.error = "Username or password is incorrect";
      if ((lines & 2) != 0) login.info = "Password reset. Sign in with your new password.";
      AppDriver driver(UiPhase(login), true, ImVec2(520.0f, height));
      driver.harness().run_frames(3);
      const FormPlace place = place_of(driver);
      if (!bare) bare = place;
      EXPECT_FLOAT_EQ(place.column_left, bare->column_left);
      const bool fits = place.bottom <= height;
      EXPECT_EQ(place.scroll_bar, !fits);
      if (height == 700.0f) {
        EXPECT_TRUE(fits) << place.bottom;
      }
    }
  }
}

}  // namespace
}  // namespace hollesmirn::native
