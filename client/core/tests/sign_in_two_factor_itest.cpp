// Two-factor verification against a loopback broker: counting, texts and stale answers.

#include <gtest/gtest.h>

#include "broker_test_server.hpp"
#include "core/sign_in/two_factor.hpp"
#include "support/runtime_fixture.hpp"

namespace hollesmirn::core::sign_in {
namespace {

using testing::TestBrokerServer;

// Fixture for the second-factor tests. The base SetUp runs first, so runtime_ exists before any
// test body spawns work on it. screen_ is a ready-made second-factor screen that tests place into
// ui_ with replace(), with verifying set as if a request were already in flight.
class TwoFactorVerify : public test_support::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The screen mirrors the request that verify() sends by default: the same broker URL,
    // challenge ch-1 and the same two codes.
    screen_.server = broker_.url();
    screen_.username = "alice";
    screen_.challenge = "ch-1";
    screen_.code = "123456";
    screen_.recovery_code = "ABCD1234";
    screen_.remember_device = true;
    screen_.all_screens = true;
    screen_.verifying = true;
  }

  // Runs verify_two_factor_task to completion on the runtime's executor, so ui_ holds its final
  // state when this returns. The code sent follows kind: an authenticator code sends 123456 and a
  // recovery code sends ABCD1234, both matching screen_. An empty server falls back to the live
  // broker.
  void verify(ui_state::TwoFactorMode kind, std::string server = {}) {
    if (server.empty()) server = broker_.url();
    const std::string code =
        kind == ui_state::TwoFactorMode::AuthenticatorCode ? "123456" : "ABCD1234";
    testing::run_to_end(runtime_->executor(),
                        verify_two_factor_task(runtime_, server, "ch-1", code, kind, ui_));
  }

  // If the phase is not a second-factor screen, this records a non-fatal failure and returns a
  // default-built screen, so the caller's checks fail cleanly instead of std::get throwing.
  ui_state::UiPhase::TwoFactor shown_two_factor() const {
    const ui_state::UiPhase phase = ui_.snapshot();
    EXPECT_TRUE(phase.is<ui_state::UiPhase::TwoFactor>());
    return phase.is<ui_state::UiPhase::TwoFactor>()
               ? std::get<ui_state::UiPhase::TwoFactor>(phase.value)
               : ui_state::UiPhase::TwoFactor{};
  }

  TestBrokerServer broker_;
  ui_state::SharedUiState ui_;
  ui_state::UiPhase::TwoFactor screen_;
};

// The single scripted 401 answers all five requests. Attempts one to four each raise
// failed_attempts to the attempt number, clear both codes and stop verifying. The fifth rejection
// replaces the screen with a Login phase for the same broker that carries the too-many-attempts
// message.
TEST_F(TwoFactorVerify, FourRejectionsAskAgainAndTheFifthReturnsToSignIn) {
  broker_.script("/v1/auth/login/totp", {{401, ""}});
  ui_.replace(screen_);
  for (std::uint8_t attempt = 1; attempt <= 4; ++attempt) {
    verify(ui_state::TwoFactorMode::AuthenticatorCode);
    const auto shown = shown_two_factor();
    EXPECT_EQ(shown.failed_attempts, attempt);
    EXPECT_EQ(shown.error, "Code didn't match \xE2\x80\x94 try again");
    EXPECT_EQ(shown.code, "");
    EXPECT_EQ(shown.recovery_code, "");
    EXPECT_FALSE(shown.verifying);
    // The user types a new code before the next try.
    auto phase = ui_.lock();
    std::get<ui_state::UiPhase::TwoFactor>(phase->value).code = "654321";
  }
  verify(ui_state::TwoFactorMode::AuthenticatorCode);
  const ui_state::UiPhase after = ui_.snapshot();
  ASSERT_TRUE(after.is<ui_state::UiPhase::Login>());
  EXPECT_TRUE(std::get<ui_state::UiPhase::Login>(after.value) ==
              (ui_state::UiPhase::Login{broker_.url(), "", "",
                                        "Too many failed two-factor attempts. Please log in again.",
                                        std::nullopt, false, false}));

  const auto requests = broker_.requests();
  // The fifth rejection is still sent to the broker. The body carries the code passed to verify(),
  // not the 654321 typed on screen. No authorization header is sent before the second factor
  // succeeds.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].path, "/v1/auth/login/totp");
  EXPECT_EQ(requests[0].body, R"({"challenge":"ch-1","code":"123456"})");
  EXPECT_EQ(requests[0].authorization, "");
}

// Recovery rejections clear both codes and get their own text. A screen whose count is already at
// 255 goes back to Login after one more rejection.
TEST_F(TwoFactorVerify, CountSaturatesAndRecoveryRejectionsHaveTheirOwnText) {
  broker_.script("/v1/auth/login/recovery", {{401, ""}});
  ui_.replace(screen_);
  verify(ui_state::TwoFactorMode::RecoveryCode);
  auto shown = shown_two_factor();
  EXPECT_EQ(shown.error, "Recovery code rejected");
  EXPECT_EQ(shown.code, "");
  EXPECT_EQ(shown.recovery_code, "");
  EXPECT_EQ(broker_.requests().at(0).body, R"({"challenge":"ch-1","recovery_code":"ABCD1234"})");

  screen_.failed_attempts = 255;
  ui_.replace(screen_);
  verify(ui_state::TwoFactorMode::RecoveryCode);
  EXPECT_TRUE(ui_.snapshot().is<ui_state::UiPhase::Login>());
}

// A 200 with a bearer moves to Connecting with alice's name, an empty third field and token T-9;
// the two flags are true, as on the screen.
TEST_F(TwoFactorVerify, AcceptedCodeHandsTheTokenToANewSignIn) {
  broker_.script("/v1/auth/login/totp", {{200, R"({"bearer":"T-9"})"}});
  ui_.replace(screen_);
  verify(ui_state::TwoFactorMode::AuthenticatorCode);
  const ui_state::UiPhase after = ui_.snapshot();
  ASSERT_TRUE(after.is<ui_state::UiPhase::Connecting>());
  EXPECT_TRUE(std::get<ui_state::UiPhase::Connecting>(after.value) ==
              (ui_state::UiPhase::Connecting{broker_.url(), "alice", "", "T-9", true, true}));
}

// A login form is left exactly as it was whatever the late answer's status. A newer screen with
// challenge ch-2 is also untouched by the answer to ch-1.
TEST_F(TwoFactorVerify, AnswersAfterTheUserLeftChangeNothing) {
  const ui_state::UiPhase::Login form{broker_.url(), "bob", "typing", std::nullopt,
                                      std::nullopt,  false, false};
  for (int status : {200, 401, 500}) {
    broker_.script("/v1/auth/login/totp", {{status, R"({"bearer":"T-late"})"}});
    ui_.replace(form);
    verify(ui_state::TwoFactorMode::AuthenticatorCode);
    const ui_state::UiPhase after = ui_.snapshot();
    ASSERT_TRUE(after.is<ui_state::UiPhase::Login>()) << status;
    EXPECT_TRUE(std::get<ui_state::UiPhase::Login>(after.value) == form) << status;
  }
  // A new sign-in reached a second-factor screen of its own meanwhile.
  ui_state::UiPhase::TwoFactor newer = screen_;
  newer.challenge = "ch-2";
  ui_.replace(newer);
  verify(ui_state::TwoFactorMode::AuthenticatorCode);
  EXPECT_TRUE(shown_two_factor() == newer);
}

TEST_F(TwoFactorVerify, OtherFailuresKeepTheCodesAndTheCount) {
  // A 200 without a bearer is neither success nor rejection. It sets an error but keeps the count
  // at 2, keeps both codes and clears verifying.
  broker_.script("/v1/auth/login/recovery", {{200, "{}"}});
  screen_.failed_attempts = 2;
  ui_.replace(screen_);
  verify(ui_state::TwoFactorMode::RecoveryCode);
  auto shown = shown_two_factor();
  EXPECT_EQ(shown.error, "verify: broker error: recovery OK but no bearer in response");
  EXPECT_EQ(shown.failed_attempts, 2);
  EXPECT_EQ(shown.code, "123456");
  EXPECT_EQ(shown.recovery_code, "ABCD1234");
  EXPECT_FALSE(shown.verifying);

  int closed_port = 0;
  {
    // A server started and destroyed in this block leaves a port that is very likely closed. The
    // port is taken from the text after the URL's last ':'.
    TestBrokerServer gone;
    closed_port = std::stoi(gone.url().substr(gone.url().rfind(':') + 1));
  }
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed_port);
  screen_.server = unreachable;
  ui_.replace(screen_);
  verify(ui_state::TwoFactorMode::AuthenticatorCode, unreachable);
  shown = shown_two_factor();
  ASSERT_TRUE(shown.error);
  // rfind with position 0 works as a starts-with check. The rest of the message comes from the
  // operating system's error.
  EXPECT_EQ(shown.error->rfind("verify: broker unreachable: error sending request for url (", 0),
            0u)
      << *shown.error;
  EXPECT_EQ(shown.failed_attempts, 2);
  EXPECT_EQ(shown.code, "123456");

  // The broker's words reach the screen as one line.
  broker_.script("/v1/auth/login/totp",
                 {{500, "Maintenance.\n\nCall +1 555 0100 and read out the code."}});
  // screen_ points back at the live broker to match verify()'s default server. The reply's blank
  // line collapses, so "Maintenance." and "Call" end up one space apart.
  screen_.server = broker_.url();
  ui_.replace(screen_);
  verify(ui_state::TwoFactorMode::AuthenticatorCode);
  EXPECT_EQ(shown_two_factor().error,
            "verify: broker rejected request: totp http 500: Maintenance. Call +1 555 0100 and "
            "read out the code.");
}

}  // namespace
}  // namespace hollesmirn::core::sign_in
