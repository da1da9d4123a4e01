/*
 * Draws the two-factor screen for a TwoFactor phase in authenticator or recovery mode. It shows a
 * header naming the user, one filtered code field, the verify button and links to switch mode or
 * cancel. A press checks the entry through verify_request, marks the phase verifying and hands a
 * VerifyRequest to a VerifyStarter. The runtime overload's starter spawns the core verification
 * task, or logs when there is no runtime. The filters keep only allowed ASCII characters, up to
 * the code's length.
 */
#include "native/ui/sign_in/two_factor_screen.hpp"

#include <utility>

#include "base/log/log.hpp"
#include "core/broker/service_addresses.hpp"
#include "core/sign_in/two_factor.hpp"
#include "native/log_targets.hpp"
#include "native/ui/kit/entry_focus.hpp"
#include "native/ui/kit/live_text_field.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {
namespace {

using core::ui_state::TwoFactorMode;

constexpr float kColumnWidth = 360.0f;
constexpr float kFieldLabelSize = 13.0f;
constexpr float kHeadingFieldSize = 20.0f;
constexpr std::size_t kAuthenticatorCodeLength = 6;
constexpr std::size_t kRecoveryCodeLength = 16;
constexpr std::string_view kScreenName = "two_factor";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Scans the text in order and keeps each character `keep` accepts until `limit` are kept. "12
// 34-567 8" with limit 6 gives "123456", and a limit of 0 gives an empty string.
template <typename Keep>
std::string keep_first(std::string_view typed, std::size_t limit, Keep keep) {
  std::string kept;
  for (char c : typed) {
    // Checked before the push, so at most `limit` characters are kept and the scan stops once it
    // has them.
    if (kept.size() == limit) break;
    if (keep(c)) kept.push_back(c);
  }
  return kept;
}

std::string with_username(std::string_view before, std::string_view username,
                          std::string_view after) {
  std::string text(before);
  text += username;
  text += after;
  return text;
}

void draw_header(std::optional<LogoHandle> logo, const core::ui_state::UiPhase::TwoFactor& phase) {
  const float column_x = ImGui::GetCursorPosX();
  space(28.0f);
  draw_centred_logo(logo, column_x, kColumnWidth);
  centred_label("Two-factor required", strong(28.0f, colours::brand), kColumnWidth);
  space(6.0f);
  const std::string instruction =
      phase.mode == TwoFactorMode::RecoveryCode
          ? with_username("Enter one of the 16-character recovery codes for ", phase.username, ".")
          : with_username("Open your authenticator app and enter the 6-digit code for ",
                          phase.username, ".");
  centred_label(instruction, TextLook{13.0f}, kColumnWidth);
  space(24.0f);
}

// The field edits a working copy; only a changed copy is filtered into the phase. It takes the
// caret when the screen comes up.
void draw_code_field(core::ui_state::UiPhase::TwoFactor& phase, bool focused) {
  const bool recovery = phase.mode == TwoFactorMode::RecoveryCode;
  label(recovery ? "Recovery code" : "6-digit code", TextLook{kFieldLabelSize});
  // Each mode has its own stored code, and the field edits the one for the current mode.
  std::string& stored = recovery ? phase.recovery_code : phase.code;
  const FieldFilter filter = recovery ? recovery_code_filter : authenticator_code_filter;
  LiveFieldOptions options;
  options.filter = filter;
  if (!recovery) options.look = TextLook{kHeadingFieldSize, FontFace::Bold};
  // Editing a copy lets the filter run over the whole changed text before it is stored: typing
  // "12a3" stores "123".
  std::string copy = stored;
  if (focused) focus_next_item();
  live_text_field(recovery ? "Recovery code" : "6-digit code", copy, kColumnWidth, options);
  if (copy != stored) stored = filter(copy);
}

// The first failed rule sets the error; a valid entry gives the request.
std::optional<VerifyRequest> verify_request(core::ui_state::UiPhase::TwoFactor& phase) {
  const bool recovery = phase.mode == TwoFactorMode::RecoveryCode;
  // Any non-empty recovery code passes, even one shorter than 16. An authenticator code must have
  // exactly 6 characters, which the filter has already limited to digits.
  if (recovery && phase.recovery_code.empty()) {
    phase.error = std::string(kEnterRecoveryCodeText);
    return std::nullopt;
  }
  if (!recovery && phase.code.size() != kAuthenticatorCodeLength) {
    phase.error = std::string(kEnterAllDigitsText);
    return std::nullopt;
  }
  // Copies the server, the challenge and the current mode's code, so the phase keeps its own copy.
  return VerifyRequest{phase.server, phase.challenge, recovery ? phase.recovery_code : phase.code,
                       phase.mode};
}

void switch_mode(core::ui_state::UiPhase::TwoFactor& phase) {
  phase.mode = phase.mode == TwoFactorMode::RecoveryCode ? TwoFactorMode::AuthenticatorCode
                                                         : TwoFactorMode::RecoveryCode;
  phase.error.reset();
  // Both codes are cleared, so nothing typed in one mode carries over to the other.
  phase.code.clear();
  phase.recovery_code.clear();
}

core::ui_state::UiPhase fresh_login() {
  core::ui_state::UiPhase::Login login;
  // Cancel starts the form afresh with the default broker address, not this attempt's server or
  // user name.
  login.server = core::broker::default_broker_url();
  return core::ui_state::UiPhase(std::move(login));
}

void draw_actions(core::ui_state::UiPhase::TwoFactor& phase, NextPhase& next,
                  const VerifyStarter& start_verify) {
  const float column_x = ImGui::GetCursorPosX();
  const std::string_view button_text = phase.verifying ? "Verifying\u2026" : "Verify and connect";
  if (primary_button(button_text, strong(16.0f, colours::light), ImVec2(kColumnWidth, 42.0f),
                     !phase.verifying)) {
    // The caret goes back to the code, to be typed again if it is refused.
    restart_screen_entry(kScreenName);
    if (auto request = verify_request(phase)) {
      // Set before start_verify, so from the next frame the button shows "Verifying…" and gets
      // false as its last argument.
      phase.verifying = true;
      phase.error.reset();
      forget_text_edits();
      start_verify(std::move(*request));
    }
  }
  if (phase.error) {
    space(12.0f);
    centred_label(*phase.error, TextLook{kBodyTextSize, FontFace::Regular, colours::danger},
                  kColumnWidth);
  }
  space(14.0f);
  const TextLook mode_look{12.0f, FontFace::Regular, colours::accent};
  const std::string_view mode_text = phase.mode == TwoFactorMode::RecoveryCode
                                         ? "Use authenticator app instead"
                                         : "Use a recovery code instead";
  centre_next_item(column_x, kColumnWidth, text_size(mode_text, mode_look).x);
  if (link(mode_text, mode_look)) {
    switch_mode(phase);
    // Restarting entry after the switch lets the new mode's field take the caret.
    restart_screen_entry(kScreenName);
  }
  space(8.0f);
  const TextLook cancel_look{12.0f, FontFace::Regular, colours::ink};
  centre_next_item(column_x, kColumnWidth, text_size("Cancel", cancel_look).x);
  if (link("Cancel", cancel_look)) next = fresh_login();
}

}  // namespace

std::string authenticator_code_filter(std::string_view typed) {
  // "12 34 56 78" becomes "123456".
  return keep_first(typed, kAuthenticatorCodeLength, is_ascii_digit);
}

std::string recovery_code_filter(std::string_view typed) {
  // Keeps ASCII letters and digits with their case, up to 16: "abcd-efgh" becomes "abcdefgh".
  return keep_first(typed, kRecoveryCodeLength,
                    [](char c) { return is_ascii_digit(c) || is_ascii_letter(c); });
}

void draw_two_factor_screen(std::optional<LogoHandle> logo,
                            core::ui_state::UiPhase::TwoFactor& phase, NextPhase& next,
                            const VerifyStarter& start_verify) {
  CentredColumn column(kColumnWidth);
  // Read once per frame and passed to the code field so it takes focus on entry.
  const bool entered = screen_entered(kScreenName);
  draw_header(logo, phase);
  draw_code_field(phase, entered);
  space(20.0f);
  draw_actions(phase, next, start_verify);
}

void draw_two_factor_screen(std::optional<LogoHandle> logo,
                            core::ui_state::UiPhase::TwoFactor& phase, NextPhase& next,
                            const std::shared_ptr<core::platform::Runtime>& runtime,
                            const core::ui_state::SharedUiState& shared_ui) {
  // The lambda captures runtime and shared_ui by reference; it is only called inside the inner
  // draw call, while both are still alive.
  draw_two_factor_screen(logo, phase, next, [&](VerifyRequest request) {
    if (!runtime) {
      log::error(kProgramLogTarget, "no runtime for the two-factor verification");
      return;
    }
    // The request's kind goes to the task as the mode, and the task is spawned under a name
    // without being waited for.
    core::platform::spawn(runtime->executor(),
                          core::sign_in::verify_two_factor_task(
                              runtime, std::move(request.server), std::move(request.challenge),
                              std::move(request.code), request.kind, shared_ui),
                          "two-factor verify");
  });
}

}  // namespace hollesmirn::native::ui
