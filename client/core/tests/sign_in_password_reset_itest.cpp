// The three password-reset steps against a loopback broker, guarded by the request number.

#include <gtest/gtest.h>

#include "broker_test_server.hpp"
#include "core/sign_in/password_reset.hpp"
#include "support/runtime_fixture.hpp"

namespace hollesmirn::core::sign_in {
namespace {

using testing::TestBrokerServer;

const std::string kUnavailable =
    "Password reset is not available in this client yet. Contact your Hollesmirn "
    "administrator.";

// A questions answer with `count` questions.
std::string questions_answer(std::size_t count) {
  std::string body = R"({"challenge":"ch","questions":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) body += ',';
    body += R"({"id":"q)" + std::to_string(i) + R"(","prompt":"Question )" + std::to_string(i) +
            R"(?"})";
  }
  return body + "]}";
}

class PasswordResetSteps : public test_support::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    window_.server = "typed-later";
    window_.username = "typed-later";
    window_.error = "old error";
    window_.info = "old info";
    window_.busy = true;
  }

  // The window's part: a fresh number, busy set, error cleared.
  std::uint64_t begin_step() {
    const std::uint64_t number = next_password_reset_request_number();
    window_.request_number = number;
    window_.busy = true;
    ui_.replace(window_);
    return number;
  }

  void with_questions() {
    window_.questions = {{"q1", "First pet?"}, {"q2", "Town?"}};
    window_.answers = {"Rex", "Oslo"};
    window_.challenge = "ch-7";
  }

  void ask_questions(std::uint64_t number) {
    testing::run_to_end(runtime_->executor(), password_reset_questions_task(runtime_, broker_.url(),
                                                                            "alice", ui_, number));
  }
  void verify(std::uint64_t number) {
    testing::run_to_end(runtime_->executor(),
                        password_reset_verify_task(runtime_, broker_.url(), "ch-7",
                                                   {{"q1", "Rex"}, {"q2", "Oslo"}}, ui_, number));
  }
  void complete(std::uint64_t number) {
    testing::run_to_end(
        runtime_->executor(),
        password_reset_complete_task(runtime_, broker_.url(), "RT-1", "n3w-pass", ui_, number));
  }

  ui_state::UiPhase::PasswordReset shown() const {
    const ui_state::UiPhase phase = ui_.snapshot();
    EXPECT_TRUE(phase.is<ui_state::UiPhase::PasswordReset>());
    return phase.is<ui_state::UiPhase::PasswordReset>()
               ? std::get<ui_state::UiPhase::PasswordReset>(phase.value)
               : ui_state::UiPhase::PasswordReset{};
  }

  TestBrokerServer broker_;
  ui_state::SharedUiState ui_;
  ui_state::UiPhase::PasswordReset window_;
};

TEST_F(PasswordResetSteps, QuestionsFillTheWindow) {
  broker_.script("/v1/auth/password-reset/questions",
                 {{200, R"({"challenge":"ch-7","questions":[{"id":"q1","prompt":"First pet?"},)"
                        R"({"id":"q2","prompt":"Town?"},{"id":"q3","prompt":"Colour?"}]})"}});
  ask_questions(begin_step());
  const auto after = shown();
  EXPECT_EQ(after.server, broker_.url());
  EXPECT_EQ(after.username, "alice");
  ASSERT_EQ(after.questions.size(), 3u);
  EXPECT_EQ(after.questions[2], (broker::PasswordResetQuestion{"q3", "Colour?"}));
  EXPECT_EQ(after.answers, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(after.challenge, "ch-7");
  EXPECT_EQ(after.error, std::nullopt);
  EXPECT_EQ(after.info, std::nullopt);
  EXPECT_FALSE(after.busy);
  const auto request = broker_.requests().at(0);
  EXPECT_EQ(request.body, R"({"username":"alice","client_id":"hollesmirn-native"})");
  EXPECT_EQ(request.authorization, "");
}

TEST_F(PasswordResetSteps, APromptIsKeptAsTheOneLineTheWindowShows) {
  const std::string long_prompt(20'000, 'p');
  broker_.script("/v1/auth/password-reset/questions",
                 {{200, R"({"challenge":"ch","questions":[{"id":"q1","prompt":")" + long_prompt +
                            R"("},{"id":"q2","prompt":"Town\nof\u2028birth?"}]})"}});
  ask_questions(begin_step());
  const auto after = shown();
  ASSERT_EQ(after.questions.size(), 2u);
  EXPECT_EQ(after.questions[0].id, "q1");
  EXPECT_EQ(after.questions[0].prompt, std::string(299, 'p') + "\u2026");
  EXPECT_EQ(after.questions[1].prompt, "Town of birth?");
}

TEST_F(PasswordResetSteps, AsManyQuestionsAsAPersonCanAnswerAreTaken) {
  broker_.script("/v1/auth/password-reset/questions", {{200, questions_answer(32)}});
  ask_questions(begin_step());
  const auto after = shown();
  ASSERT_EQ(after.questions.size(), 32u);
  EXPECT_EQ(after.questions[31].prompt, "Question 31?");
  EXPECT_EQ(after.answers.size(), 32u);
  EXPECT_EQ(after.error, std::nullopt);
}

TEST_F(PasswordResetSteps, QuestionFailures) {
  struct Case {
    testing::TestReply reply;
    std::string error;
  };
  const Case cases[] = {
      {{200, R"({"challenge":"ch","questions":[]})"},
       "Could not start password reset: broker error: password reset returned no security "
       "questions"},
      {{200, R"({"challenge":"ch"})"},
       "Could not start password reset: broker error: password reset returned no security "
       "questions"},
      {{200, questions_answer(33)},
       "Could not start password reset: broker error: password reset returned 33 security "
       "questions, more than anyone can answer (at most 32)"},
      {{200, questions_answer(300'000)},
       "Could not start password reset: broker error: password reset returned 300000 security "
       "questions, more than anyone can answer (at most 32)"},
      {{404, ""}, kUnavailable},
      {{401, "who"},
       "Could not start password reset: broker rejected request: password-reset questions http "
       "401: who"},
      {{503, "Down.\r\n\r\nCall +1 555 0100\tto reset by phone."},
       "Could not start password reset: broker rejected request: password-reset questions http "
       "503: Down. Call +1 555 0100 to reset by phone."},
  };
  for (const auto& c : cases) {
    broker_.script("/v1/auth/password-reset/questions", {c.reply});
    ask_questions(begin_step());
    auto expected = window_;
    expected.busy = false;
    expected.error = c.error;
    EXPECT_TRUE(shown() == expected) << c.error << "\n got " << shown().error.value_or("-");
  }
}

TEST_F(PasswordResetSteps, VerifyOutcomes) {
  with_questions();
  broker_.script("/v1/auth/password-reset/verify", {{401, ""}});
  verify(begin_step());
  auto after = shown();
  EXPECT_EQ(after.answers, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(after.error, "Security answers were not accepted");
  EXPECT_EQ(
      broker_.requests().at(0).body,
      R"({"challenge":"ch-7","answers":[{"id":"q1","answer":"Rex"},{"id":"q2","answer":"Oslo"}]})");

  broker_.script("/v1/auth/password-reset/verify", {{200, R"({"reset_token":"RT-1"})"}});
  verify(begin_step());
  after = shown();
  EXPECT_EQ(after.reset_token, "RT-1");
  EXPECT_EQ(after.info, "Answers verified. Enter a new password.");
  EXPECT_EQ(after.error, std::nullopt);
  EXPECT_EQ(after.answers, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(after.challenge, "ch-7");
  EXPECT_EQ(after.questions.size(), 2u);

  broker_.script("/v1/auth/password-reset/verify", {{501, ""}});
  verify(begin_step());
  after = shown();
  EXPECT_EQ(after.error, kUnavailable);
  EXPECT_EQ(after.challenge, std::nullopt);
  EXPECT_TRUE(after.questions.empty());
  EXPECT_TRUE(after.answers.empty());
  EXPECT_FALSE(after.busy);
}

TEST_F(PasswordResetSteps, CompleteOutcomes) {
  with_questions();
  window_.reset_token = "RT-1";
  window_.new_password = "n3w-pass";
  window_.confirm_password = "n3w-pass";
  window_.username = "alice";
  broker_.script("/v1/auth/password-reset/complete", {{401, ""}});
  complete(begin_step());
  auto after = shown();
  EXPECT_EQ(after.error, "Could not reset password: invalid credentials");
  EXPECT_EQ(after.new_password, "");
  EXPECT_EQ(after.confirm_password, "");
  EXPECT_EQ(after.reset_token, "RT-1");
  EXPECT_EQ(broker_.requests().at(0).body, R"({"reset_token":"RT-1","new_password":"n3w-pass"})");

  broker_.script("/v1/auth/password-reset/complete", {{405, ""}});
  complete(begin_step());
  after = shown();
  EXPECT_EQ(after.error, kUnavailable);
  EXPECT_EQ(after.reset_token, std::nullopt);

  broker_.script("/v1/auth/password-reset/complete", {{204, ""}});
  complete(begin_step());
  const ui_state::UiPhase done = ui_.snapshot();
  ASSERT_TRUE(done.is<ui_state::UiPhase::Login>());
  EXPECT_TRUE(
      std::get<ui_state::UiPhase::Login>(done.value) ==
      (ui_state::UiPhase::Login{broker_.url(), "alice", "", std::nullopt,
                                "Password reset. Sign in with your new password.", false, false}));
}

TEST_F(PasswordResetSteps, StaleAnswersAreDropped) {
  broker_.script("/v1/auth/password-reset/questions",
                 {{200, R"({"challenge":"c","questions":[{"id":"q","prompt":"p"}]})"}});
  const std::uint64_t abandoned = begin_step();
  const std::uint64_t newer = begin_step();
  ASSERT_GT(newer, abandoned);
  ask_questions(abandoned);
  EXPECT_TRUE(shown() == window_);

  const ui_state::UiPhase::Login form{"srv", "bob", "", std::nullopt, std::nullopt, false, false};
  ui_.replace(form);
  ask_questions(newer);
  const ui_state::UiPhase after = ui_.snapshot();
  ASSERT_TRUE(after.is<ui_state::UiPhase::Login>());
  EXPECT_TRUE(std::get<ui_state::UiPhase::Login>(after.value) == form);
}

}  // namespace
}  // namespace hollesmirn::core::sign_in
