// The password-reset window: the three steps with their texts and validation, what each step
// starts with, and how the window follows the outcomes the step tasks write.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "app_driver.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/shell/panels.hpp"
#include "native/ui/sign_in/password_reset_window.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::UiPhase;
using testing::UiHarness;
using ui::ItemKind;

// One task start recorded by the fake tasks. `kind` names which of the three tasks ran, and the
// fields that task does not take stay empty.
struct StartedStep {
  std::string kind;
  std::string server;
  std::string second;  // user name, challenge or reset token
  core::broker::ResetAnswers answers;
  std::string new_password;
  std::uint64_t request_number = 0;
};

// The window alone, with the steps it starts recorded.
struct ResetWindow {
  // The members are declared with `harness` last, so `reset` and the others exist when the harness
  // takes the frame body. `tasks` is filled in before the first frame runs.
  explicit ResetWindow(UiPhase::PasswordReset initial, ImVec2 display = ImVec2(520.0f, 700.0f))
      : reset(std::move(initial)), harness(body(), display) {
    // The fake tasks only record what they were given and write no outcome back. The tests stand
    // in for an outcome by changing `reset` themselves between frames.
    tasks.find_questions = [this](std::string server, std::string username, std::uint64_t n) {
      started.push_back({"questions", std::move(server), std::move(username), {}, {}, n});
    };
    tasks.verify_answers = [this](std::string server, std::string challenge,
                                  core::broker::ResetAnswers answers, std::uint64_t n) {
      started.push_back(
          {"verify", std::move(server), std::move(challenge), std::move(answers), {}, n});
    };
    tasks.complete_reset = [this](std::string server, std::string token, std::string password,
                                  std::uint64_t n) {
      started.push_back(
          {"complete", std::move(server), std::move(token), {}, std::move(password), n});
    };
    // Runs two frames before the constructor returns, so the items the tests look up have already
    // been drawn.
    harness.run_frames(2);
  }

  // The state the window reads and edits in place each frame; this is where a test sees validation
  // errors, the busy flag and request numbers.
  UiPhase::PasswordReset reset;
  ui::PasswordResetTasks tasks;
  std::vector<StartedStep> started;
  // Holds the last phase the window asked for. It is only overwritten by a frame that asks for
  // one, so later frames do not clear it.
  ui::NextPhase requested;
  UiHarness harness;

 private:
  // Each frame draws the window alone inside a whole-window panel named "##screen"; the scrolling
  // test looks that panel up by name to read its scroll offset.
  UiHarness::FrameBody body() {
    return [this] {
      ui::CentralPanel panel(ui::PanelArea::whole_window(), "##screen", ui::colours::light, 48.0f);
      ui::NextPhase next;
      ui::password_reset_window(std::nullopt, reset, next, tasks);
      if (next) requested = std::move(next);
    };
  }
};

// The first step: only server and username are set, with no questions, challenge or token.
UiPhase::PasswordReset step_one(std::string server, std::string username) {
  UiPhase::PasswordReset reset;
  reset.server = std::move(server);
  reset.username = std::move(username);
  return reset;
}

// The answer step, with one empty answer per question in the same order. Its challenge "reset-ch"
// is what the verify task must receive as `second`.
UiPhase::PasswordReset step_two() {
  UiPhase::PasswordReset reset = step_one("https://b", "ada");
  reset.questions = {{"q1", "First pet?"}, {"q2", "Home town?"}};
  reset.answers = {"", ""};
  reset.challenge = "reset-ch";
  return reset;
}

// The answer step with as many questions as the broker may send.
UiPhase::PasswordReset step_two_with_many_questions() {
  // The tests below name "Question 31?" as the last field and count 31 fields after the first, so
  // they rely on this constant being 32.
  UiPhase::PasswordReset reset = step_two();
  reset.questions.clear();
  for (std::size_t i = 0; i < core::broker::kMostPasswordResetQuestions; ++i) {
    reset.questions.push_back({"q" + std::to_string(i), "Question " + std::to_string(i) + "?"});
  }
  // Keeps one answer per question, all empty, as the window expects answers and questions to line
  // up by index.
  reset.answers.assign(reset.questions.size(), "");
  return reset;
}

// A reset token marks the third step. The info text is the one the reset click must leave in
// place.
UiPhase::PasswordReset step_three() {
  UiPhase::PasswordReset reset = step_two();
  reset.reset_token = "tok";
  reset.info = "Answers verified. Enter a new password.";
  return reset;
}

// Reads the text buffer Dear ImGui keeps for the field being edited, through its internal state.
// Data is null when no field has been edited yet, and that reads as empty.
std::string edit_buffer_text() {
  const ImGuiInputTextState& edit = GImGui->InputTextState;
  return edit.TextA.Data != nullptr ? std::string(edit.TextA.Data) : std::string();
}

// All three steps share the title (size 28, brand colour), the explanation and the "Back to login"
// link. What changes is the labelled fields, each with a 420-wide box, and the button.
TEST(PasswordResetWindow, HeaderAndFieldsOfEachStep) {
  struct Case {
    UiPhase::PasswordReset reset;
    std::vector<const char*> fields;
    const char* button;
  };
  const Case cases[] = {
      {step_one("", ""), {"Server", "Username"}, "Continue"},
      {step_two(), {"First pet?", "Home town?"}, "Verify answers"},
      {step_three(), {"New password", "Confirm new password"}, "Reset password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ResetWindow window(c.reset);
    auto& harness = window.harness;
    const ui::DrawnItem* title = harness.find(ItemKind::Text, "Reset password");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->size, 28.0f);
    EXPECT_EQ(title->colour, ui::colours::brand);
    EXPECT_TRUE(harness.shows_text("Answer the security questions configured for your account."));
    for (const char* field : c.fields) {
      EXPECT_NE(harness.find(ItemKind::Text, field), nullptr) << field;
      const ui::DrawnItem* box = harness.find(ItemKind::TextField, field);
      ASSERT_NE(box, nullptr) << field;
      EXPECT_FLOAT_EQ(box->max.x - box->min.x, 420.0f);
    }
    EXPECT_NE(harness.find(ItemKind::Button, c.button), nullptr);
    EXPECT_NE(harness.find(ItemKind::Link, "Back to login"), nullptr);
  }
}

// A username of only a space and a tab counts as blank once trimmed. The click sets the error and
// starts nothing, and the window does not go busy.
TEST(PasswordResetWindow, FindingQuestionsSendsTrimmedNamesUnderAFreshNumber) {
  {
    ResetWindow blank(step_one("https://b", " \t "));
    blank.harness.click(ItemKind::Button, "Continue");
    EXPECT_EQ(blank.reset.error, "Server and username are required");
    EXPECT_TRUE(blank.started.empty());
    EXPECT_FALSE(blank.reset.busy);
  }

  // A leading no-break space is trimmed like any other whitespace. The old error and info must
  // both be cleared when the step starts.
  UiPhase::PasswordReset typed = step_one(" https://b ", "\u00a0ada ");
  typed.error = "old";
  typed.info = "old info";
  ResetWindow window(typed);
  window.harness.click(ItemKind::Button, "Continue");
  ASSERT_EQ(window.started.size(), 1u);
  EXPECT_EQ(window.started[0].server, "https://b");
  EXPECT_EQ(window.started[0].second, "ada");
  // The window hands out a non-zero number and keeps it in its own state, so an outcome written
  // later can be matched to this start.
  EXPECT_NE(window.started[0].request_number, 0u);
  EXPECT_EQ(window.reset.request_number, window.started[0].request_number);
  EXPECT_TRUE(window.reset.busy);
  EXPECT_EQ(window.reset.error, std::nullopt);
  EXPECT_EQ(window.reset.info, std::nullopt);

  // One more frame, so the button is drawn with its busy label.
  window.harness.run_frames(1);
  const ui::DrawnItem* busy = window.harness.find(ItemKind::Button, "Finding questions...");
  ASSERT_NE(busy, nullptr);
  EXPECT_FALSE(busy->enabled);
  // The busy button is drawn disabled, so clicking it must not start the task a second time.
  window.harness.click(ItemKind::Button, "Finding questions...");
  EXPECT_EQ(window.started.size(), 1u) << "no second start while busy";

  // Going back hands the login phase the server and username exactly as typed, untrimmed.
  window.harness.click(ItemKind::Link, "Back to login");
  ASSERT_TRUE(window.requested.has_value());
  UiPhase::Login expected;
  expected.server = " https://b ";
  expected.username = "\u00a0ada ";
  EXPECT_EQ(std::get<UiPhase::Login>(window.requested->value), expected);
}

// Walks all three steps by writing each task's outcome by hand. Each click must take a number
// larger than the one before and clear the error left by the previous outcome.
TEST(PasswordResetWindow, EveryStepTakesANewNumberAndClearsTheError) {
  ResetWindow window(step_one("https://b", "ada"));
  window.harness.click(ItemKind::Button, "Continue");
  // The questions task's outcome.
  window.reset = step_two();
  // The outcome carries the number the window handed out, as the questions task would write it.
  window.reset.request_number = window.started.back().request_number;
  window.reset.error = "Security answers were not accepted";
  window.reset.answers = {" Rex ", "Oslo"};
  window.harness.click(ItemKind::Button, "Verify answers");
  // Clears busy by hand, as the verify outcome would, so the next button is enabled.
  window.reset.busy = false;
  window.reset.reset_token = "tok";
  window.reset.error = "Could not reset password: broker error: 500";
  window.reset.new_password = window.reset.confirm_password = "correct horse battery";
  window.harness.click(ItemKind::Button, "Reset password");

  ASSERT_EQ(window.started.size(), 3u);
  EXPECT_LT(window.started[0].request_number, window.started[1].request_number);
  EXPECT_LT(window.started[1].request_number, window.started[2].request_number);
  EXPECT_EQ(window.reset.request_number, window.started[2].request_number);
  EXPECT_TRUE(window.reset.busy);
  EXPECT_EQ(window.reset.error, std::nullopt);
}

// An answer of only spaces counts as missing, so nothing starts.
TEST(PasswordResetWindow, AnswersMustAllBeGivenAndAreSentTrimmed) {
  ResetWindow window(step_two());
  window.reset.answers = {"Rex", "   "};
  window.harness.click(ItemKind::Button, "Verify answers");
  EXPECT_EQ(window.reset.error, "Answer every security question");
  EXPECT_TRUE(window.started.empty());

  window.reset.answers = {"", ""};
  // Real typing this time, so the toolkit's edit buffers are involved.
  window.harness.type_into("First pet?", " Rex ");
  window.harness.type_into("Home town?", "Oslo\t");
  EXPECT_FALSE(window.harness.shows_text(" Rex ")) << "answers are masked";
  window.harness.click(ItemKind::Button, "Verify answers");
  ASSERT_EQ(window.started.size(), 1u);
  EXPECT_EQ(window.started[0].server, "https://b");
  EXPECT_EQ(window.started[0].second, "reset-ch");
  // Answers are trimmed and paired with the question ids in question order.
  EXPECT_EQ(window.started[0].answers, (core::broker::ResetAnswers{{"q1", "Rex"}, {"q2", "Oslo"}}));
  EXPECT_EQ(window.reset.error, std::nullopt);
  // After the click, the text typed into the focused field must not stay in Dear ImGui's edit
  // buffer.
  EXPECT_EQ(edit_buffer_text().find("Oslo"), std::string::npos) << "answers leave the toolkit";
  window.harness.run_frames(1);
  EXPECT_NE(window.harness.find(ItemKind::Button, "Checking answers..."), nullptr);
}

// Rows far out of view are stepped over, not drawn, at the height they take: the page keeps
// its length, scrolling brings them in, and Tab still goes through every field.
TEST(PasswordResetWindow, OnlyTheQuestionsNearTheViewAreDrawn) {
  const std::string last = "Question 31?";
  float all_drawn_button_y = 0.0f;
  {
    // A display 4000 high draws every row. The button position recorded here is the one the
    // scrolled page must reach.
    ResetWindow tall(step_two_with_many_questions(), ImVec2(520.0f, 4000.0f));
    const ui::DrawnItem* button = tall.harness.find(ItemKind::Button, "Verify answers");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(tall.harness.find(ItemKind::TextField, last), nullptr);
    all_drawn_button_y = button->min.y;
  }

  // The default display is 700 high, so the last question is far out of view and is not drawn.
  ResetWindow window(step_two_with_many_questions());
  EXPECT_NE(window.harness.find(ItemKind::TextField, "Question 0?"), nullptr);
  EXPECT_EQ(window.harness.find(ItemKind::TextField, last), nullptr) << "drawn far out of view";

  // The wheel only scrolls the panel with the mouse over it. Forty frames at -10 reach the end of
  // the page.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(260.0f, 350.0f);
  for (int i = 0; i < 40; ++i) {
    io.MouseWheel = -10.0f;
    window.harness.run_frames(1);
  }
  // One frame with no wheel input, so the items are drawn at the final scroll offset.
  window.harness.run_frames(1);
  ASSERT_NE(window.harness.find(ItemKind::TextField, last), nullptr) << "scrolled to the end";
  EXPECT_EQ(window.harness.find(ItemKind::TextField, "Question 0?"), nullptr);
  const ui::DrawnItem* button = window.harness.find(ItemKind::Button, "Verify answers");
  ASSERT_NE(button, nullptr);
  // The button's position on the page is its position on screen plus the scroll offset. It matches
  // the all-drawn position only if every skipped row took its drawn height.
  const float scrolled = ImGui::FindWindowByName("##screen")->Scroll.y;
  EXPECT_FLOAT_EQ(button->min.y + scrolled, all_drawn_button_y)
      << "the rows stepped over take the height they have when drawn";
}

// Typing goes into the field Tab moves to, so reaching the last field proves that rows which were
// never drawn still take keyboard focus.
TEST(PasswordResetWindow, TabGoesThroughEveryQuestionDrawnOrNot) {
  ResetWindow tabbed(step_two_with_many_questions());
  tabbed.harness.type_into("Question 0?", "a");
  for (std::size_t i = 1; i < core::broker::kMostPasswordResetQuestions; ++i) {
    tabbed.harness.press_key(window_input::Key::Tab);
    tabbed.harness.type("b");
  }
  EXPECT_EQ(tabbed.reset.answers.front(), "a");
  EXPECT_EQ(tabbed.reset.answers.back(), "b") << "Tab reached the last field";
  // 31 Tabs after the first field, each followed by a "b".
  EXPECT_EQ(std::count(tabbed.reset.answers.begin(), tabbed.reset.answers.end(), "b"), 31);
}

// The field keeps focus while the test empties the answers, as a rejection would. Its edit buffer
// must follow the emptied state, so the next character gives "B" and not "OslB".
TEST(PasswordResetWindow, AnAnswerEmptiedByTheTaskShowsEmptyWhileFocused) {
  ResetWindow window(step_two());
  window.harness.type_into("Home town?", "Osl");
  // A rejection empties every answer.
  window.reset.answers = {"", ""};
  window.reset.error = "Security answers were not accepted";
  window.harness.run_frames(1);
  EXPECT_EQ(edit_buffer_text(), "");
  ImGui::GetIO().AddInputCharactersUTF8("B");
  window.harness.run_frames(1);
  EXPECT_EQ(window.reset.answers[1], "B");
}

// Length is counted in characters, not bytes: six two-byte characters are 12 bytes but only 6
// characters, and are too short. Twelve of them pass. The first case shows the length check comes
// before the match check, and twelve spaces pass because passwords are not trimmed.
TEST(PasswordResetWindow, NewPasswordIsCountedInCharactersAndMustMatch) {
  const std::string two_byte = "\u00e9";  // two bytes in UTF-8
  std::string six_wide;
  std::string twelve_wide;
  for (int i = 0; i < 6; ++i) six_wide += two_byte;
  twelve_wide = six_wide + six_wide;
  struct Case {
    std::string password;
    std::string confirmation;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"elevenchars", "different", "Use at least 12 characters"},
      {six_wide, six_wide, "Use at least 12 characters"},
      {"twelve chars", "twelve chars", std::nullopt},
      {"twelve chars", "twelve Chars", "Passwords do not match"},
      {twelve_wide, twelve_wide, std::nullopt},
      {"            ", "            ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    ResetWindow window(step_three());
    window.reset.new_password = c.password;
    window.reset.confirm_password = c.confirmation;
    window.harness.click(ItemKind::Button, "Reset password");
    if (c.error) {
      EXPECT_EQ(window.reset.error, c.error);
      EXPECT_TRUE(window.started.empty());
      continue;
    }
    ASSERT_EQ(window.started.size(), 1u);
    EXPECT_EQ(window.started[0].server, "https://b");
    EXPECT_EQ(window.started[0].second, "tok");
    EXPECT_EQ(window.started[0].new_password, c.password);
    // Only the new password is moved into the task. The confirmation and the info text stay as
    // they were.
    EXPECT_EQ(window.reset.new_password, "") << "the password is moved out of the window";
    EXPECT_EQ(window.reset.confirm_password, c.confirmation);
    EXPECT_EQ(window.reset.info, "Answers verified. Enter a new password.");
    window.harness.run_frames(1);
    EXPECT_NE(window.harness.find(ItemKind::Button, "Resetting..."), nullptr);
  }
}

// The info text is drawn in the accent colour. Clearing the token sends the window back to the
// answer step, where the error is drawn in the danger colour.
TEST(PasswordResetWindow, TheStepFollowsTheOutcomes) {
  ResetWindow window(step_three());
  EXPECT_NE(window.harness.find(ItemKind::Button, "Reset password"), nullptr);
  const ui::DrawnItem* info =
      window.harness.find(ItemKind::Text, "Answers verified. Enter a new password.");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->colour, ui::colours::accent);
  // Reset not offered: the token is cleared and the window returns to the questions.
  window.reset.reset_token.reset();
  window.reset.error = "Password reset is not available in this client yet.";
  window.harness.run_frames(1);
  EXPECT_NE(window.harness.find(ItemKind::Button, "Verify answers"), nullptr);
  const ui::DrawnItem* error =
      window.harness.find(ItemKind::Text, "Password reset is not available in this client yet.");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->colour, ui::colours::danger);
}

// Through the frame loop with the real questions task, whose broker cannot be reached.
TEST(PasswordResetWindow, TheFrameLoopRunsTheStepOnTheRuntime) {
  // Port 1 on the loopback address, so the real questions task fails to reach the broker and
  // writes an error outcome.
  testing::AppDriver driver{UiPhase(step_one("http://127.0.0.1:1", "ada"))};
  auto runtime = core::platform::Runtime::create(1, 1);
  ASSERT_TRUE(runtime.has_value());
  // With a runtime installed, the frame loop runs the step task on it instead of the test's fakes.
  driver.app().runtime = *runtime;
  driver.frame();
  driver.harness().click(ItemKind::Button, "Continue");
  std::optional<std::string> error;
  // Polls the shared state every 20 ms, for at most 500 rounds (about 10 s), until the task clears
  // busy.
  for (int i = 0; i < 500 && !error; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto phase = driver.shared_ui().snapshot();
    const auto& reset = std::get<UiPhase::PasswordReset>(phase.value);
    if (!reset.busy) error = reset.error;
  }
  ASSERT_TRUE(error.has_value());
  // rfind from position 0 checks the error starts with the prefix.
  EXPECT_EQ(error->rfind("Could not start password reset: ", 0), 0u) << *error;
  // One frame, so the error written by the task is drawn.
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text(*error));
  // Drops the app's reference to the runtime before the runtime is stopped.
  driver.app().runtime.reset();
  (*runtime)->stop();
}

}  // namespace
}  // namespace hollesmirn::native
