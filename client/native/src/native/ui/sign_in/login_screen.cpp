/*
 * Draws the sign-in form, which is bound to a Login phase and edited in place each frame, and
 * turns a Connect press into a Connecting phase written into `next`. draw_login_screen lays out
 * the header, the fields and the device and screen choices, then hands off to submit_login.
 * submit_login checks the form through connect_request and shows the error and info lines, the
 * reset link and the storage note. A TightFit keyed by the screen name picks how far the header
 * shrinks, using the points header_savings says each step saves. The caret goes to
 * first_field_to_fill when the screen is entered, and again after Connect through
 * restart_screen_entry.
 */
#include "native/ui/sign_in/login_screen.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/text/unicode_whitespace.hpp"
#include "native/ui/kit/entry_focus.hpp"
#include "native/ui/kit/live_text_field.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kColumnWidth = 360.0f;
constexpr std::string_view kScreenName = "login";
constexpr float kFieldLabelSize = 13.0f;
// Index 0 stands for all_screens false and index 1 for true; draw_login_screen converts by this
// order.
constexpr std::array<std::string_view, 2> kScreenChoices = {"This screen", "All screens"};
constexpr std::string_view kStorageNote =
    "Remember this device stores a broker session token in Android Keystore/iOS protected "
    "storage.\nYour password is not stored or copied to the clipboard.";

const ImVec2 kLogoBox(80.0f, 80.0f);
constexpr float kSpaceAboveTitle = 18.0f;
constexpr float kSpaceUnderHeader = 20.0f;
// The header's spaces in a window too short for them.
constexpr float kTightSpace = 6.0f;

// How the header tightens in a short window, step by step, so that the form down to Connect
// stays in view: first without the logo, then with smaller spaces.
struct HeaderLook {
  bool logo = true;
  bool tight_spaces = false;
};

// Zero steps keeps the logo and the full spaces, one step drops the logo, and two or more also
// tighten the spaces: steps 1 gives {false, false}, steps 3 gives {false, true}.
HeaderLook header_look(std::size_t steps) { return {steps < 1, steps >= 2}; }

// The points each step saves.
std::array<float, 2> header_savings(std::optional<LogoHandle> logo) {
  // The logo step saves the fitted logo height, one item spacing and the 8-point space draw_header
  // puts after the logo. With no logo it saves nothing.
  const float logo_block =
      logo ? fitted_size(logo->size, kLogoBox).y + ImGui::GetStyle().ItemSpacing.y + 8.0f : 0.0f;
  // The full spaces are 18 + 20 = 38 and the tight ones 2 × 6 = 12, so this step saves 26 points.
  return {logo_block, kSpaceAboveTitle + kSpaceUnderHeader - 2.0f * kTightSpace};
}

void draw_header(std::optional<LogoHandle> logo, HeaderLook look) {
  space(look.tight_spaces ? kTightSpace : kSpaceAboveTitle);
  if (logo && look.logo) {
    const ImVec2 fitted = fitted_size(logo->size, kLogoBox);
    // Centres the logo by shifting it half the leftover width: an 80-wide fitted logo in the 360
    // column moves 140 right.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (kColumnWidth - fitted.x) * 0.5f);
    image_fitted(logo->texture, logo->size, kLogoBox);
    space(8.0f);
  }
  centred_label("Hollesmirn Client", strong(38.0f, colours::brand), kColumnWidth);
  centred_label("Your private Hollesmirn workspace", TextLook{14.0f}, kColumnWidth);
  space(look.tight_spaces ? kTightSpace : kSpaceUnderHeader);
}

void draw_field(std::string_view name, std::string& value, bool masked, bool focused) {
  label(name, TextLook{kFieldLabelSize});
  // Asked for just before the field is drawn, so the focus goes to this field.
  if (focused) focus_next_item();
  text_field(name, value, kColumnWidth, masked);
}

core::ui_state::UiPhase::PasswordReset password_reset_from(
    const core::ui_state::UiPhase::Login& login) {
  // Only the server and user name go to the reset window; the password does not.
  core::ui_state::UiPhase::PasswordReset reset;
  reset.server = login.server;
  reset.username = login.username;
  return reset;
}

}  // namespace

std::optional<core::ui_state::UiPhase::Connecting> connect_request(
    core::ui_state::UiPhase::Login& login) {
  // Credentials are checked before the server, so a form missing both shows
  // kCredentialsRequiredText. A user name of only whitespace counts as empty, but the password is
  // not trimmed.
  const std::string_view username = text::trim_unicode_whitespace(login.username);
  if (username.empty() || login.password.empty()) {
    login.error = std::string(kCredentialsRequiredText);
    return std::nullopt;
  }
  const std::string_view server = text::trim_unicode_whitespace(login.server);
  if (server.empty()) {
    login.error = std::string(kServerRequiredText);
    return std::nullopt;
  }
  core::ui_state::UiPhase::Connecting request;
  // The trimmed values go into the request, while the form keeps the text as typed.
  request.server = std::string(server);
  request.username = std::string(username);
  // Takes the password out and leaves the form's field empty. On the two failing paths above, the
  // password stays in the form.
  request.password = std::exchange(login.password, std::string());
  request.remember_device = login.remember_device;
  request.all_screens = login.all_screens;
  login.error.reset();
  login.info.reset();
  return request;
}

LoginField first_field_to_fill(const core::ui_state::UiPhase::Login& login) {
  // Uses the same blank rule as connect_request, so a server of only spaces still takes the caret.
  if (text::trim_unicode_whitespace(login.server).empty()) return LoginField::Server;
  if (text::trim_unicode_whitespace(login.username).empty()) return LoginField::Username;
  return LoginField::Password;
}

void submit_login(core::ui_state::UiPhase::Login& login, NextPhase& next, float column_width,
                  TightFit& fit) {
  // Read before the button so that the link can be centred against the column's left edge.
  const float column_x = ImGui::GetCursorPosX();
  const bool connect =
      primary_button("Connect", strong(16.0f, colours::light), ImVec2(column_width, 42.0f));
  // Measured straight after Connect, so the error, info, link and note below it are not part of
  // the fit.
  fit.measure();
  if (connect) {
    // The caret goes back to the field to fill: the one an error names, or the emptied
    // password when the broker refuses it.
    restart_screen_entry(kScreenName);
    if (auto request = connect_request(login)) {
      // The toolkit's edit buffer would otherwise keep the typed password.
      forget_text_edits();
      next = core::ui_state::UiPhase(std::move(*request));
    }
  }
  if (login.error) {
    space(12.0f);
    centred_label(*login.error, TextLook{kBodyTextSize, FontFace::Regular, colours::danger},
                  column_width);
  }
  if (login.info) {
    space(12.0f);
    centred_label(*login.info, TextLook{kBodyTextSize, FontFace::Regular, colours::accent},
                  column_width);
  }
  space(12.0f);
  const TextLook link_look{12.0f, FontFace::Regular, colours::accent};
  const float link_width = text_size("Forgot password?", link_look).x;
  // Centres the link the way the logo is centred; the max keeps it at the column edge if it is
  // wider than the column.
  ImGui::SetCursorPosX(column_x + std::max((column_width - link_width) * 0.5f, 0.0f));
  if (link("Forgot password?", link_look))
    next = core::ui_state::UiPhase(password_reset_from(login));
  space(10.0f);
  centred_label(kStorageNote, TextLook{11.0f, FontFace::Oblique}, column_width);
}

void draw_login_screen(std::optional<LogoHandle> logo, core::ui_state::UiPhase::Login& login,
                       NextPhase& next) {
  CentredColumn column(kColumnWidth);
  // Combined with `caret`, this lets at most one field take focus as the screen comes up.
  const bool entered = screen_entered(kScreenName);
  const LoginField caret = first_field_to_fill(login);
  const std::array<float, 2> savings = header_savings(logo);
  // fit.steps() decides the header look for this frame; submit_login calls fit.measure() below.
  TightFit fit(kScreenName, savings);
  draw_header(logo, header_look(fit.steps()));
  draw_field("Server", login.server, false, entered && caret == LoginField::Server);
  space(8.0f);
  draw_field("Username", login.username, false, entered && caret == LoginField::Username);
  space(8.0f);
  draw_field("Password", login.password, true, entered && caret == LoginField::Password);
  space(8.0f);
  check_box("Remember this device", login.remember_device);
  space(8.0f);
  label("Screen", TextLook{kFieldLabelSize});
  // Converts between the bool and the choice box's index; the phase is written only when the
  // choice changes.
  std::size_t choice = login.all_screens ? 1 : 0;
  if (choice_box("Screen", kScreenChoices, choice, kColumnWidth)) {
    login.all_screens = choice == 1;
  }
  space(10.0f);
  submit_login(login, next, kColumnWidth, fit);
  // With its error line the form is a little taller than the compact window's margins allow.
  let_content_use_bottom_margin();
}

}  // namespace hollesmirn::native::ui
