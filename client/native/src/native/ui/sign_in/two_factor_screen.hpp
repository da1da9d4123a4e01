#pragma once
// The second-factor screen (phase TwoFactor): a six-digit authenticator code or a recovery
// code, sent by the broker's verify task. The task writes the outcome into the phase.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/runtime.hpp"
#include "core/ui_state/shared_ui_state.hpp"
#include "native/ui/kit/screen_frame.hpp"

namespace hollesmirn::native::ui {

inline constexpr std::string_view kEnterAllDigitsText = "Enter all 6 digits";
inline constexpr std::string_view kEnterRecoveryCodeText = "Enter your recovery code";

// What one verification is started with; every text is the task's own copy.
struct VerifyRequest {
  std::string server;
  std::string challenge;
  std::string code;
  core::ui_state::TwoFactorMode kind = core::ui_state::TwoFactorMode::AuthenticatorCode;
};

using VerifyStarter = std::function<void(VerifyRequest)>;

// The characters each field keeps: ASCII digits, at most 6; ASCII letters and digits, at
// most 16 (case kept).
[[nodiscard]] std::string authenticator_code_filter(std::string_view typed);
[[nodiscard]] std::string recovery_code_filter(std::string_view typed);

// Draws the screen bound to `phase`; starts verifications on the runtime.
void draw_two_factor_screen(std::optional<LogoHandle> logo,
                            core::ui_state::UiPhase::TwoFactor& phase, NextPhase& next,
                            const std::shared_ptr<core::platform::Runtime>& runtime,
                            const core::ui_state::SharedUiState& shared_ui);

// The same screen with the start of a verification supplied by the caller.
void draw_two_factor_screen(std::optional<LogoHandle> logo,
                            core::ui_state::UiPhase::TwoFactor& phase, NextPhase& next,
                            const VerifyStarter& start_verify);

}  // namespace hollesmirn::native::ui
