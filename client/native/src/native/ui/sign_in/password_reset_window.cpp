/*
 * Drives the three-step password reset on a PasswordReset phase. The step drawn depends only on
 * what the phase holds: reset_token first, then challenge, otherwise the account lookup form. Each
 * step checks its input locally. start_step then marks the phase busy under a fresh request
 * number, and copies of the data go to a PasswordResetTasks callback. runtime_tasks builds
 * callbacks that spawn the core sign-in tasks on the runtime's executor, or stubs that only log
 * when there is no runtime. Under every step come the error and info lines and a link back to the
 * login form.
 */
#include "native/ui/sign_in/password_reset_window.hpp"

// Sections: the pieces of every step; the three steps; the broker tasks; the window.

#include <algorithm>
#include <utility>

#include "base/log/log.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "core/sign_in/password_reset.hpp"
#include "native/log_targets.hpp"
#include "native/ui/kit/live_text_field.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {
namespace {

using Reset = core::ui_state::UiPhase::PasswordReset;

// ---- the pieces of every step -------------------------------------------------------------------

constexpr float kColumnWidth = 420.0f;
constexpr float kFieldLabelSize = 13.0f;

void draw_header(std::optional<LogoHandle> logo) {
  const float column_x = ImGui::GetCursorPosX();
  space(28.0f);
  draw_centred_logo(logo, column_x, kColumnWidth);
  centred_label("Reset password", strong(28.0f, colours::brand), kColumnWidth);
  space(10.0f);
  centred_label("Answer the security questions configured for your account.", TextLook{13.0f},
                kColumnWidth);
  space(24.0f);
}

void draw_field(std::string_view name, std::string& value, bool masked) {
  label(name, TextLook{kFieldLabelSize});
  LiveFieldOptions options;
  options.masked = masked;
  live_text_field(name, value, kColumnWidth, options);
}

// Each step returns early unless this reports a press. While a step runs, its busy text replaces
// the label and !busy is passed as the last argument.
bool step_button(std::string_view text, std::string_view busy_text, bool busy) {
  return primary_button(busy ? busy_text : text, strong(15.0f, colours::light),
                        ImVec2(kColumnWidth, 40.0f), !busy);
}

// Every step that starts: a fresh number, busy, no error.
std::uint64_t start_step(Reset& reset) {
  // Every step starts the same way, and the number returned here is the one handed to that step's
  // task.
  reset.busy = true;
  reset.request_number = core::sign_in::next_password_reset_request_number();
  reset.error.reset();
  return reset.request_number;
}

// ---- the three steps ----------------------------------------------------------------------------

void find_questions_step(Reset& reset, const PasswordResetTasks& tasks) {
  draw_field("Server", reset.server, false);
  space(8.0f);
  draw_field("Username", reset.username, false);
  space(16.0f);
  // A press with a trimmed-blank server or user name sets the error and starts no task. The form
  // keeps the text as typed.
  if (!step_button("Continue", "Finding questions...", reset.busy)) return;
  const std::string_view server = text::trim_unicode_whitespace(reset.server);
  const std::string_view username = text::trim_unicode_whitespace(reset.username);
  if (server.empty() || username.empty()) {
    reset.error = std::string(kServerAndUsernameRequiredText);
    return;
  }
  const std::uint64_t number = start_step(reset);
  // Info is cleared only in this first step; the later steps leave it as it is.
  reset.info.reset();
  // The task gets the trimmed copies, not the fields as typed.
  tasks.find_questions(std::string(server), std::string(username), number);
}

// A question's prompt, its answer field (when it has an answer) and the space after them.
void draw_question(const core::broker::PasswordResetQuestion& question, std::string* answer) {
  label(question.prompt, TextLook{kFieldLabelSize}, kColumnWidth);
  if (answer != nullptr) {
    LiveFieldOptions masked;
    masked.masked = true;
    live_text_field(question.prompt, *answer, kColumnWidth, masked);
  }
  space(8.0f);
}

// Only the rows near the view are laid out and drawn; the others are stepped over at the height
// they had when last drawn. Rows within a view's height above and below are drawn too, so Tab
// reaches the next field and the scrolled page lands on drawn rows.
void draw_questions(Reset& reset) {
  // Heights go in ImGui's state storage for the current window, so they last from frame to frame.
  ImGuiStorage& heights = *ImGui::GetStateStorage();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // The margin is one window height, both above and below the view.
  const float margin = ImGui::GetWindowHeight();
  for (std::size_t i = 0; i < reset.questions.size(); ++i) {
    const core::broker::PasswordResetQuestion& question = reset.questions[i];
    ImGui::PushID(static_cast<int>(i));
    // Keyed by the prompt too: another list's row at this index is measured afresh.
    const ImGuiID height_id =
        ImGui::GetID(question.prompt.data(), question.prompt.data() + question.prompt.size());
    // -1 marks a row never measured, and such a row is always drawn.
    const float height = heights.GetFloat(height_id, -1.0f);
    const float top = ImGui::GetCursorScreenPos().y;
    const ImVec2 near_min(ImGui::GetCursorScreenPos().x, top - margin);
    // The near rectangle runs from one window height above the row's top to one below its bottom.
    // An unmeasured row counts as height 0 here.
    const ImVec2 near_max(near_min.x + kColumnWidth, top + std::max(height, 0.0f) + margin);
    if (height >= 0.0f && !ImGui::IsRectVisible(near_min, near_max)) {
      // A Dummy of the stored height moves the cursor and the scroll range as the real row would.
      ImGui::Dummy(ImVec2(kColumnWidth, height));
    } else {
      // A question past the end of answers is drawn with its prompt only.
      draw_question(question, i < reset.answers.size() ? &reset.answers[i] : nullptr);
      // One item spacing is taken off because the Dummy adds that spacing itself, so a skipped row
      // moves the cursor exactly as far as a drawn one.
      heights.SetFloat(height_id, ImGui::GetCursorScreenPos().y - top - spacing);
    }
    ImGui::PopID();
  }
}

void answer_questions_step(Reset& reset, const PasswordResetTasks& tasks) {
  draw_questions(reset);
  space(8.0f);
  if (!step_button("Verify answers", "Checking answers...", reset.busy)) return;
  // Answers that trim to blank fail the check. An empty answers list passes, because none_of of
  // nothing is true.
  const bool all_answered = std::none_of(
      reset.answers.begin(), reset.answers.end(),
      [](const std::string& answer) { return text::trim_unicode_whitespace(answer).empty(); });
  if (!all_answered) {
    reset.error = std::string(kAnswerEveryQuestionText);
    return;
  }
  core::broker::ResetAnswers answers;
  // Pairs only as many entries as both lists hold; extra questions or extra answers are not sent.
  const std::size_t count = std::min(reset.questions.size(), reset.answers.size());
  for (std::size_t i = 0; i < count; ++i) {
    answers.emplace_back(reset.questions[i].id,
                         std::string(text::trim_unicode_whitespace(reset.answers[i])));
  }
  const std::uint64_t number = start_step(reset);
  // As on the login form, the toolkit's edit copies of the masked answers are dropped once the
  // answers are copied.
  forget_text_edits();
  // This step is drawn only while challenge is set, so value_or falls back only if that changes.
  tasks.verify_answers(reset.server, reset.challenge.value_or(std::string()), std::move(answers),
                       number);
}

void new_password_step(Reset& reset, const PasswordResetTasks& tasks) {
  draw_field("New password", reset.new_password, true);
  space(8.0f);
  draw_field("Confirm new password", reset.confirm_password, true);
  space(16.0f);
  if (!step_button("Reset password", "Resetting...", reset.busy)) return;
  // Counts UTF-8 characters, not bytes. An 11-character password with accented letters fails even
  // when it takes more than 12 bytes.
  if (text::utf8_character_count(reset.new_password) < kMinimumPasswordCharacters) {
    reset.error = std::string(kPasswordTooShortText);
    return;
  }
  // Length is checked first, so a short pair that also differs reports only kPasswordTooShortText.
  if (reset.new_password != reset.confirm_password) {
    reset.error = std::string(kPasswordsDifferText);
    return;
  }
  const std::uint64_t number = start_step(reset);
  forget_text_edits();
  // The new password is moved into the task, and the phase's field is left empty.
  tasks.complete_reset(reset.server, reset.reset_token.value_or(std::string()),
                       std::exchange(reset.new_password, std::string()), number);
}

// Only the server and user name go back to the login form; answers and passwords do not.
core::ui_state::UiPhase back_to_login(const Reset& reset) {
  core::ui_state::UiPhase::Login login;
  login.server = reset.server;
  login.username = reset.username;
  return core::ui_state::UiPhase(std::move(login));
}

// ---- the broker tasks ---------------------------------------------------------------------------

PasswordResetTasks runtime_tasks(const std::shared_ptr<core::platform::Runtime>& runtime,
                                 const core::ui_state::SharedUiState& shared_ui) {
  if (!runtime) {
    // A generic lambda taking any arguments fits all three std::function signatures; it logs and
    // does nothing else.
    const auto refuse = [](auto&&...) {
      log::error(kProgramLogTarget, "no runtime for the password-reset step");
    };
    return PasswordResetTasks{refuse, refuse, refuse};
  }
  PasswordResetTasks tasks;
  // Each callback captures the runtime pointer and the shared state by value, so it does not
  // depend on the caller's references.
  tasks.find_questions = [runtime, shared_ui](std::string server, std::string username,
                                              std::uint64_t number) {
    // Spawns the core task on the runtime's executor under a name; the callback returns without
    // waiting for it.
    core::platform::spawn(runtime->executor(),
                          core::sign_in::password_reset_questions_task(
                              runtime, std::move(server), std::move(username), shared_ui, number),
                          "password reset questions");
  };
  tasks.verify_answers = [runtime, shared_ui](std::string server, std::string challenge,
                                              core::broker::ResetAnswers answers,
                                              std::uint64_t number) {
    core::platform::spawn(
        runtime->executor(),
        core::sign_in::password_reset_verify_task(runtime, std::move(server), std::move(challenge),
                                                  std::move(answers), shared_ui, number),
        "password reset verify");
  };
  tasks.complete_reset = [runtime, shared_ui](std::string server, std::string reset_token,
                                              std::string new_password, std::uint64_t number) {
    core::platform::spawn(runtime->executor(),
                          core::sign_in::password_reset_complete_task(
                              runtime, std::move(server), std::move(reset_token),
                              std::move(new_password), shared_ui, number),
                          "password reset complete");
  };
  return tasks;
}

}  // namespace

// ---- the window ---------------------------------------------------------------------------------

void password_reset_window(std::optional<LogoHandle> logo, Reset& reset, NextPhase& next,
                           const PasswordResetTasks& tasks) {
  CentredColumn column(kColumnWidth);
  // Taken before the header so that the back link can be centred against the column.
  const float column_x = ImGui::GetCursorPosX();
  draw_header(logo);
  // reset_token is tested before challenge, so once a token is set the answers step is not drawn
  // again.
  if (reset.reset_token) {
    new_password_step(reset, tasks);
  } else if (reset.challenge) {
    answer_questions_step(reset, tasks);
  } else {
    find_questions_step(reset, tasks);
  }
  if (reset.error) {
    space(12.0f);
    centred_label(*reset.error, TextLook{kBodyTextSize, FontFace::Regular, colours::danger},
                  kColumnWidth);
  }
  if (reset.info) {
    space(12.0f);
    centred_label(*reset.info, TextLook{kBodyTextSize, FontFace::Regular, colours::accent},
                  kColumnWidth);
  }
  space(14.0f);
  const TextLook back_look{12.0f, FontFace::Regular, colours::ink};
  // Places the link so that its measured text width sits in the middle of the column.
  centre_next_item(column_x, kColumnWidth, text_size("Back to login", back_look).x);
  if (link("Back to login", back_look)) next = back_to_login(reset);
}

void password_reset_window(std::optional<LogoHandle> logo, Reset& reset, NextPhase& next,
                           const std::shared_ptr<core::platform::Runtime>& runtime,
                           const core::ui_state::SharedUiState& shared_ui) {
  // Builds a new set of task callbacks from the runtime and shared state on every call.
  password_reset_window(logo, reset, next, runtime_tasks(runtime, shared_ui));
}

}  // namespace hollesmirn::native::ui
