/*
 * Runs the three password-reset broker calls (questions, verify, complete) as separate tasks. Each
 * task builds its own broker client, awaits one call, then writes the outcome into the shared
 * `PasswordReset` phase through apply_if_current. That helper holds the phase lock, drops the
 * result unless the phase is still `PasswordReset` with the same request number, and clears busy
 * before applying it. Request numbers come from a counter shared by the whole process, so starting
 * a new step or leaving the screen makes any earlier answer fall away.
 */
#include "core/sign_in/password_reset.hpp"

#include <atomic>

#include "base/text/bounded_text.hpp"

namespace hollesmirn::core::sign_in {
namespace {

// The check and the write happen under one lock, so the phase cannot change between them. For
// example, if step 3 was started and then step 4, step 3's answer finds request number 4 and is
// dropped, leaving busy set for step 4.
template <typename Apply>
void apply_if_current(const ui_state::SharedUiState& ui, std::uint64_t request_number,
                      Apply apply) {
  auto phase = ui.lock();
  auto* reset = phase->get_if<ui_state::UiPhase::PasswordReset>();
  if (reset == nullptr || reset->request_number != request_number) return;
  reset->busy = false;
  apply(*phase, *reset);
}

// A broker's error as the window shows it: one line after our own lead.
std::string failure_text(std::string_view lead, const broker::BrokerError& error) {
  return text::one_line_for_display(std::string(lead) + error.display());
}

void empty_answers(ui_state::UiPhase::PasswordReset& reset) {
  for (auto& answer : reset.answers) answer.clear();
}

}  // namespace

std::uint64_t next_password_reset_request_number() {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the old value, so the first call yields 1 and 0 is never handed out.
  return counter.fetch_add(1) + 1;
}

asio::awaitable<void> password_reset_questions_task(std::shared_ptr<platform::Runtime> runtime,
                                                    std::string server, std::string username,
                                                    ui_state::SharedUiState ui,
                                                    std::uint64_t request_number) {
  // Filled either by the broker call or by the client's build error, so both paths reach the same
  // apply step.
  Expected<broker::PasswordResetQuestionsResponseBody, broker::BrokerError> result;
  auto client = broker::new_broker_http_client(runtime->blocking_pool(), server);
  if (client) {
    result = co_await client->password_reset_questions(username);
  } else {
    result = unexpected(client.error());
  }
  apply_if_current(
      ui, request_number, [&](ui_state::UiPhase&, ui_state::UiPhase::PasswordReset& reset) {
        if (result) {
          reset.server = server;
          reset.username = username;
          // One empty answer per question keeps answers and questions the same length, index for
          // index.
          reset.answers.assign(result->questions.size(), std::string());
          // A prompt is only ever shown: it is kept as the line the window draws.
          for (broker::PasswordResetQuestion& question : result->questions)
            question.prompt = text::one_line_for_display(question.prompt);
          reset.questions = std::move(result->questions);
          reset.challenge = std::move(result->challenge);
          // A successful fetch clears any earlier error or info message.
          reset.error.reset();
          reset.info.reset();
        } else if (result.error().is<broker::BrokerError::PasswordResetUnavailable>()) {
          // Unavailability only sets the fixed text; any questions already on screen stay.
          reset.error = std::string(kPasswordResetUnavailableText);
        } else {
          reset.error = failure_text("Could not start password reset: ", result.error());
        }
      });
}

asio::awaitable<void> password_reset_verify_task(std::shared_ptr<platform::Runtime> runtime,
                                                 std::string server, std::string challenge,
                                                 broker::ResetAnswers answers,
                                                 ui_state::SharedUiState ui,
                                                 std::uint64_t request_number) {
  Expected<broker::PasswordResetVerifyResponseBody, broker::BrokerError> result;
  auto client = broker::new_broker_http_client(runtime->blocking_pool(), server);
  if (client) {
    result = co_await client->password_reset_verify(challenge, std::move(answers));
  } else {
    result = unexpected(client.error());
  }
  apply_if_current(
      ui, request_number, [&](ui_state::UiPhase&, ui_state::UiPhase::PasswordReset& reset) {
        if (result) {
          // The reset token is kept in the phase for the complete step, and the typed answers are
          // emptied here as on a rejection.
          reset.reset_token = std::move(result->reset_token);
          reset.error.reset();
          reset.info = "Answers verified. Enter a new password.";
          empty_answers(reset);
        } else if (result.error().is<broker::BrokerError::InvalidCredentials>()) {
          empty_answers(reset);
          reset.error = "Security answers were not accepted";
        } else if (result.error().is<broker::BrokerError::PasswordResetUnavailable>()) {
          reset.error = std::string(kPasswordResetUnavailableText);
          // Here unavailability also drops the challenge, questions and answers, so no questions
          // remain to answer.
          reset.challenge.reset();
          reset.questions.clear();
          reset.answers.clear();
        } else {
          reset.error = failure_text("Could not verify answers: ", result.error());
        }
      });
}

asio::awaitable<void> password_reset_complete_task(std::shared_ptr<platform::Runtime> runtime,
                                                   std::string server, std::string reset_token,
                                                   std::string new_password,
                                                   ui_state::SharedUiState ui,
                                                   std::uint64_t request_number) {
  Expected<void, broker::BrokerError> result;
  auto client = broker::new_broker_http_client(runtime->blocking_pool(), server);
  if (client) {
    // The token and the new password are moved into the call, so neither stays in this coroutine's
    // parameters afterwards.
    result =
        co_await client->password_reset_complete(std::move(reset_token), std::move(new_password));
  } else {
    result = unexpected(client.error());
  }
  apply_if_current(ui, request_number,
                   [&](ui_state::UiPhase& phase, ui_state::UiPhase::PasswordReset& reset) {
                     if (result) {
                       ui_state::UiPhase::Login form;
                       form.server = server;
                       form.username = reset.username;
                       form.info = "Password reset. Sign in with your new password.";
                       // The username is read from `reset` into the form before this assignment
                       // destroys the `PasswordReset` phase; the server comes from the task's own
                       // argument.
                       phase = std::move(form);  // `reset` is gone from here on
                       return;
                     }
                     // Every failure clears both typed passwords. Only unavailability also drops
                     // the reset token; any other error keeps it for another try.
                     reset.new_password.clear();
                     reset.confirm_password.clear();
                     if (result.error().is<broker::BrokerError::PasswordResetUnavailable>()) {
                       reset.reset_token.reset();
                       reset.error = std::string(kPasswordResetUnavailableText);
                     } else {
                       reset.error = failure_text("Could not reset password: ", result.error());
                     }
                   });
}

}  // namespace hollesmirn::core::sign_in
