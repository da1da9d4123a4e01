#pragma once
// The three password-reset steps. Each writes its outcome into the `PasswordReset` phase only
// while that phase still carries the step's request number, so a stale answer never
// overwrites a newer state.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "core/broker/broker_client.hpp"
#include "core/platform/runtime.hpp"
#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::core::sign_in {

inline constexpr std::string_view kPasswordResetUnavailableText =
    "Password reset is not available in this client yet. Contact your Hollesmirn "
    "administrator.";

// The next request number of the process (1, 2, ...), taken by the window for each step.
[[nodiscard]] std::uint64_t next_password_reset_request_number();

asio::awaitable<void> password_reset_questions_task(std::shared_ptr<platform::Runtime> runtime,
                                                    std::string server, std::string username,
                                                    ui_state::SharedUiState ui,
                                                    std::uint64_t request_number);

asio::awaitable<void> password_reset_verify_task(std::shared_ptr<platform::Runtime> runtime,
                                                 std::string server, std::string challenge,
                                                 broker::ResetAnswers answers,
                                                 ui_state::SharedUiState ui,
                                                 std::uint64_t request_number);

asio::awaitable<void> password_reset_complete_task(std::shared_ptr<platform::Runtime> runtime,
                                                   std::string server, std::string reset_token,
                                                   std::string new_password,
                                                   ui_state::SharedUiState ui,
                                                   std::uint64_t request_number);

}  // namespace hollesmirn::core::sign_in
