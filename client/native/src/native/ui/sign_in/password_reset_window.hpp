#pragma once
// The password-reset window (phase PasswordReset), three steps: find the account's security
// questions, answer them, choose a new password. Each step starts one broker task under a
// fresh request number; the task writes its outcome back only while the window still waits
// for that number.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/broker/broker_client.hpp"
#include "core/platform/runtime.hpp"
#include "core/ui_state/shared_ui_state.hpp"
#include "native/ui/kit/screen_frame.hpp"

namespace hollesmirn::native::ui {

inline constexpr std::string_view kServerAndUsernameRequiredText =
    "Server and username are required";
inline constexpr std::string_view kAnswerEveryQuestionText = "Answer every security question";
inline constexpr std::string_view kPasswordTooShortText = "Use at least 12 characters";
inline constexpr std::string_view kPasswordsDifferText = "Passwords do not match";
inline constexpr std::size_t kMinimumPasswordCharacters = 12;

// The three step tasks as the window starts them; each gets its own copies.
struct PasswordResetTasks {
  std::function<void(std::string server, std::string username, std::uint64_t request_number)>
      find_questions;
  std::function<void(std::string server, std::string challenge, core::broker::ResetAnswers answers,
                     std::uint64_t request_number)>
      verify_answers;
  std::function<void(std::string server, std::string reset_token, std::string new_password,
                     std::uint64_t request_number)>
      complete_reset;
};

// Draws the window bound to `reset`; starts the step tasks on the runtime.
void password_reset_window(std::optional<LogoHandle> logo,
                           core::ui_state::UiPhase::PasswordReset& reset, NextPhase& next,
                           const std::shared_ptr<core::platform::Runtime>& runtime,
                           const core::ui_state::SharedUiState& shared_ui);

// The same window with the step tasks supplied by the caller.
void password_reset_window(std::optional<LogoHandle> logo,
                           core::ui_state::UiPhase::PasswordReset& reset, NextPhase& next,
                           const PasswordResetTasks& tasks);

}  // namespace hollesmirn::native::ui
