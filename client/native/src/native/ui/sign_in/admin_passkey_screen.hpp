#pragma once
// The admin-passkey screen (phase AdminPasskey): a privileged account must complete its
// passkey ceremony in the administration console before it can sign in here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"
#include "core/platform/desktop_opener.hpp"
#include "core/ui_state/shared_ui_state.hpp"
#include "native/ui/kit/screen_frame.hpp"

namespace hollesmirn::native::ui {

inline constexpr std::string_view kAdminConsoleOpenedText = "Admin console opened in your browser.";

// Starts opening a web address in the desktop's browser, or says why it could not; whether the
// browser did open comes to `ended` later, from another thread, never inside the call.
using BrowserOpener = std::function<Expected<void, std::string>(std::string_view url,
                                                                core::platform::OpenerEnded ended)>;

// Draws the screen bound to `phase`; the console opens through the desktop's browser, and the
// outcome is written into the phase held by `shared_ui` once the opener has ended.
void draw_admin_passkey_screen(std::optional<LogoHandle> logo,
                               core::ui_state::UiPhase::AdminPasskey& phase, NextPhase& next,
                               const core::ui_state::SharedUiState& shared_ui);

// The outcome of the opener as the screen's information line.
[[nodiscard]] std::string console_open_info(const Expected<void, std::string>& outcome);

// Writes the outcome into the phase, if it still shows the screen for that console address.
void report_console_opened(const core::ui_state::SharedUiState& shared_ui,
                           const std::string& admin_url,
                           const Expected<void, std::string>& outcome);

// The same screen with the browser supplied by the caller; `ended` is what the opener is given.
void draw_admin_passkey_screen(std::optional<LogoHandle> logo,
                               core::ui_state::UiPhase::AdminPasskey& phase, NextPhase& next,
                               const BrowserOpener& open_browser,
                               const core::platform::OpenerEnded& ended);

}  // namespace hollesmirn::native::ui
