/*
 * Draws the admin-passkey screen in a fixed-width centred column and opens the admin console
 * through an opener that can report twice: at once if it cannot start, and later through `ended`.
 * Both outcomes become the phase's information line through console_open_info. The later one goes
 * through report_console_opened, which writes into the shared UI state only if the current phase
 * is still this screen for the same console address. An outcome that arrives after the user went
 * back to login is therefore dropped. "Back to login" swaps in a login phase that keeps the server
 * and username.
 */
#include "native/ui/sign_in/admin_passkey_screen.hpp"

#include <utility>
#include <variant>

#include "native/transfer/desktop_open.hpp"
#include "native/ui/kit/widgets.hpp"
#include "window_input/window_system/web_address.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kColumnWidth = 420.0f;

std::string privileged_account_text(std::string_view username) {
  std::string text(username);
  text +=
      " is a privileged account. Complete the FIDO2/WebAuthn ceremony in the Hollesmirn admin "
      "console, then return here and sign in again.";
  return text;
}

// If the opener cannot start, its error is shown at once; otherwise the line stays empty until
// `ended` reports.
void open_console(core::ui_state::UiPhase::AdminPasskey& phase, const BrowserOpener& open_browser,
                  const core::platform::OpenerEnded& ended) {
  // Until the opener has ended nothing is known: no earlier outcome stays on the screen.
  phase.info.reset();
  if (auto started = open_browser(phase.admin_url, ended); !started) {
    phase.info = console_open_info(started);
  }
}

// Only the server and username carry over; every other Login field keeps its default.
core::ui_state::UiPhase back_to_login(const core::ui_state::UiPhase::AdminPasskey& phase) {
  core::ui_state::UiPhase::Login login;
  login.server = phase.server;
  login.username = phase.username;
  return core::ui_state::UiPhase(std::move(login));
}

}  // namespace

// Example: the error "no handler" gives "Could not open browser: no handler".
std::string console_open_info(const Expected<void, std::string>& outcome) {
  if (outcome) return std::string(kAdminConsoleOpenedText);
  return "Could not open browser: " + outcome.error();
}

void report_console_opened(const core::ui_state::SharedUiState& shared_ui,
                           const std::string& admin_url,
                           const Expected<void, std::string>& outcome) {
  // The check and the write both go through the same locked view of the phase.
  const auto phase = shared_ui.lock();
  auto* screen = std::get_if<core::ui_state::UiPhase::AdminPasskey>(&phase->value);
  // A mismatched address means the screen now belongs to another console, so an outcome for the
  // old one is not shown.
  if (screen && screen->admin_url == admin_url) screen->info = console_open_info(outcome);
}

void draw_admin_passkey_screen(std::optional<LogoHandle> logo,
                               core::ui_state::UiPhase::AdminPasskey& phase, NextPhase& next,
                               const BrowserOpener& open_browser,
                               const core::platform::OpenerEnded& ended) {
  CentredColumn column(kColumnWidth);
  // Read once the column has begun, so the logo and the "Back to login" button centre on the same
  // column.
  const float column_x = ImGui::GetCursorPosX();
  space(28.0f);
  draw_centred_logo(logo, column_x, kColumnWidth);
  centred_label(phase.registration_required ? "Admin passkey registration required"
                                            : "Admin passkey required",
                strong(28.0f, colours::brand), kColumnWidth);
  space(10.0f);
  centred_label(privileged_account_text(phase.username), TextLook{}, kColumnWidth);
  space(12.0f);
  centred_label(phase.admin_url, TextLook{12.0f, FontFace::Regular, colours::accent}, kColumnWidth);
  space(18.0f);
  if (primary_button("Open admin console", strong(15.0f, colours::light),
                     ImVec2(kColumnWidth, 40.0f))) {
    open_console(phase, open_browser, ended);
  }
  space(8.0f);
  // Measured the same way plain_button sizes its frame, so the button lands in the column's
  // centre.
  const float back_width =
      text_size("Back to login", TextLook{}).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  centre_next_item(column_x, kColumnWidth, back_width);
  // Only `next` changes; `phase` is still drawn to the end of this frame.
  if (plain_button("Back to login")) next = back_to_login(phase);
  if (phase.info) {
    space(12.0f);
    centred_label(*phase.info, TextLook{12.0f}, kColumnWidth);
  }
}

void draw_admin_passkey_screen(std::optional<LogoHandle> logo,
                               core::ui_state::UiPhase::AdminPasskey& phase, NextPhase& next,
                               const core::ui_state::SharedUiState& shared_ui) {
  draw_admin_passkey_screen(
      logo, phase, next,
      [](std::string_view url, core::platform::OpenerEnded ended) {
        return window_input::open_web_address_and_report(desktop_address_opener(), url,
                                                         std::move(ended));
      },
      [shared_ui, admin_url = phase.admin_url](const Expected<void, std::string>& outcome) {
        report_console_opened(shared_ui, admin_url, outcome);
      });
}

}  // namespace hollesmirn::native::ui
