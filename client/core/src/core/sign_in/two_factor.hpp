#pragma once
// Verifying an authenticator or recovery code: success hands the sign-in back to the request
// watcher with the bearer token; a rejection is counted in the phase, and the fifth one
// returns to the sign-in form.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "core/platform/runtime.hpp"
#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::core::sign_in {

inline constexpr std::uint8_t kTwoFactorAttemptLimit = 5;

// Started by the two-factor screen after it set `verifying` and cleared `error`. Every
// outcome lands only on the `TwoFactor` phase it was started from (same server and
// challenge); once the user has left it, the answer changes nothing.
asio::awaitable<void> verify_two_factor_task(std::shared_ptr<platform::Runtime> runtime,
                                             std::string server, std::string challenge,
                                             std::string code, ui_state::TwoFactorMode kind,
                                             ui_state::SharedUiState ui);

}  // namespace hollesmirn::core::sign_in
