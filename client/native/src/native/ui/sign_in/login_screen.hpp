#pragma once
// The sign-in form (phase Login). Writing the Connecting phase is the sign-in request; the
// broker's request watcher picks it up.

#include <optional>
#include <string_view>

#include "native/ui/kit/screen_frame.hpp"

namespace hollesmirn::native::ui {

inline constexpr std::string_view kCredentialsRequiredText = "Username and password required";
inline constexpr std::string_view kServerRequiredText = "Server is required";

// Draws the form bound to `login` (edited in place); may write Connecting or PasswordReset.
void draw_login_screen(std::optional<LogoHandle> logo, core::ui_state::UiPhase::Login& login,
                       NextPhase& next);

// The Connect button with the form's error and information lines, the password-reset link
// and the note under them. `fit` is measured down to the button.
void submit_login(core::ui_state::UiPhase::Login& login, NextPhase& next, float column_width,
                  TightFit& fit);

// Validates the form as Connect does: the first failed rule sets `login.error`; a valid
// form gives the request (taking the password out of the form) and clears error and info.
[[nodiscard]] std::optional<core::ui_state::UiPhase::Connecting> connect_request(
    core::ui_state::UiPhase::Login& login);

enum class LoginField { Server, Username, Password };

// Where the caret goes when the form comes up: the first field still to fill in (a blank
// server or user name counts as empty), else the password.
[[nodiscard]] LoginField first_field_to_fill(const core::ui_state::UiPhase::Login& login);

}  // namespace hollesmirn::native::ui
