#pragma once
// The admin-passkey screen (phase AdminPasskey): a privileged account must complete its
// passkey ceremony in the administration console before it can sign in here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/screen_frame.hpp"
#include "util/expected.hpp"

namespace hollesmirn::native::ui {

inline constexpr std::string_view kAdminConsoleOpenedText = "Admin console opened in your browser.";

// Opens a web address in the desktop's browser, or says why it could not.
using BrowserOpener = std::function<Expected<void, std::string>(std::string_view url)>;

// Draws the screen bound to `phase`; the console opens through the desktop's browser.
void draw_admin_passkey_screen(std::optional<LogoHandle> logo, core::UiPhase::AdminPasskey& phase,
                               NextPhase& next);

// The same screen with the browser supplied by the caller.
void draw_admin_passkey_screen(std::optional<LogoHandle> logo, core::UiPhase::AdminPasskey& phase,
                               NextPhase& next, const BrowserOpener& open_browser);

}  // namespace hollesmirn::native::ui
