/*
 * Verifies one authenticator or recovery code with the broker and applies the answer to the
 * `TwoFactor` phase it was started from. own_phase finds that phase by matching server and
 * challenge. Each helper takes the UI lock, looks the phase up and returns if it is gone. Success
 * turns the phase into `Connecting` with the bearer token, for the request watcher to pick up; a
 * rejection counts an attempt and may return to the sign-in form; other errors are shown as text.
 */
#include "core/sign_in/two_factor.hpp"

#include "base/text/bounded_text.hpp"
#include "core/broker/broker_client.hpp"

namespace hollesmirn::core::sign_in {
namespace {

// The phase this verification belongs to, or null once the user has moved on.
ui_state::UiPhase::TwoFactor* own_phase(ui_state::UiPhase& phase, const std::string& server,
                                        const std::string& challenge) {
  auto* two_factor = phase.get_if<ui_state::UiPhase::TwoFactor>();
  // Both the server and the challenge must match, so a new challenge from a later login makes an
  // older verification's answer miss.
  if (two_factor == nullptr || two_factor->server != server || two_factor->challenge != challenge) {
    return nullptr;
  }
  return two_factor;
}

// A broker's error text is shown on the screen, so the record keeps it as one line.
void show_failure(const ui_state::SharedUiState& ui, const std::string& server,
                  const std::string& challenge, std::string_view error) {
  auto phase = ui.lock();
  if (auto* two_factor = own_phase(*phase, server, challenge)) {
    two_factor->verifying = false;
    two_factor->error = text::one_line_for_display(error);
  }
}

void count_rejection(const ui_state::SharedUiState& ui, const std::string& server,
                     const std::string& challenge, ui_state::TwoFactorMode kind) {
  auto phase = ui.lock();
  auto* two_factor = own_phase(*phase, server, challenge);
  if (two_factor == nullptr) return;
  two_factor->verifying = false;
  // Counting stops at 255, so further rejections never wrap the count.
  if (two_factor->failed_attempts < 255) ++two_factor->failed_attempts;
  two_factor->code.clear();
  two_factor->recovery_code.clear();
  // With the limit of 5, rejections 1 to 4 keep the screen, with a message and empty code fields.
  // The fifth replaces the phase with a `Login` form that carries only the server and the message.
  if (two_factor->failed_attempts < kTwoFactorAttemptLimit) {
    two_factor->error = kind == ui_state::TwoFactorMode::AuthenticatorCode
                            ? "Code didn't match \xE2\x80\x94 try again"
                            : "Recovery code rejected";
    return;
  }
  ui_state::UiPhase::Login form;
  form.server = server;
  form.error = "Too many failed two-factor attempts. Please log in again.";
  *phase = std::move(form);
}

// The `Connecting` phase built here carries the token and no password, so connect_task skips the
// password login for it.
void continue_sign_in(const ui_state::SharedUiState& ui, const std::string& server,
                      const std::string& challenge, std::string bearer) {
  auto phase = ui.lock();
  const auto* two_factor = own_phase(*phase, server, challenge);
  if (two_factor == nullptr) return;
  ui_state::UiPhase::Connecting next;
  next.server = server;
  next.username = two_factor->username;
  next.token = std::move(bearer);
  next.remember_device = two_factor->remember_device;
  next.all_screens = two_factor->all_screens;
  *phase = std::move(next);
}

}  // namespace

asio::awaitable<void> verify_two_factor_task(std::shared_ptr<platform::Runtime> runtime,
                                             std::string server, std::string challenge,
                                             std::string code, ui_state::TwoFactorMode kind,
                                             ui_state::SharedUiState ui) {
  auto client = broker::new_broker_http_client(runtime->blocking_pool(), server);
  if (!client) {
    show_failure(ui, server, challenge, "broker init: " + client.error().display());
    co_return;
  }
  Expected<broker::LoginSuccess, broker::BrokerError> verified;
  if (kind == ui_state::TwoFactorMode::AuthenticatorCode) {
    verified = co_await client->login_totp(challenge, code);
  } else {
    verified = co_await client->login_recovery(challenge, code);
  }
  if (verified) {
    continue_sign_in(ui, server, challenge, std::move(verified->bearer));
  } else if (verified.error().is<broker::BrokerError::InvalidCredentials>()) {
    // Only InvalidCredentials counts as a rejection; network or server errors show text and leave
    // the attempt count alone.
    count_rejection(ui, server, challenge, kind);
  } else {
    show_failure(ui, server, challenge, "verify: " + verified.error().display());
  }
}

}  // namespace hollesmirn::core::sign_in
