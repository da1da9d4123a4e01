/*
 * Runs one sign-in attempt from a `Connecting` request through to session start-up. A bearer token
 * in the request skips the password login. Otherwise a failed login is turned into the
 * wrong-password form, the two-factor or admin-passkey screen, or a signed-out reason. With a
 * bearer in hand the task creates the session, tries to save the token, fetches an optional update
 * hint, builds the SessionControl and hands all of it to start_session. Every failure writes a
 * phase into the shared UI state and ends the task.
 */
#include "core/sign_in/connect_task.hpp"

#include "base/log/log.hpp"
#include "core/broker/broker_client.hpp"
#include "core/util/log_targets.hpp"

namespace hollesmirn::core::sign_in {
namespace {

// Keeps the server, username and both checkboxes but not the password, so the user retypes only
// the password.
ui_state::UiPhase wrong_password_form(const SignInRequest& request) {
  ui_state::UiPhase::Login form;
  form.server = request.server;
  form.username = request.username;
  form.error = "Username or password is incorrect";
  form.remember_device = request.remember_device;
  form.all_screens = request.all_screens;
  return form;
}

ui_state::UiPhase two_factor_screen(const SignInRequest& request, std::string challenge) {
  ui_state::UiPhase::TwoFactor screen;
  screen.server = request.server;
  screen.username = request.username;
  screen.challenge = std::move(challenge);
  screen.remember_device = request.remember_device;
  screen.all_screens = request.all_screens;
  return screen;
}

ui_state::UiPhase admin_passkey_screen(
    const SignInRequest& request,
    const broker::BrokerError::PrivilegedAdminPasskeyRequired& stage) {
  ui_state::UiPhase::AdminPasskey screen;
  screen.server = request.server;
  screen.username = request.username;
  screen.admin_url = stage.admin_url;
  // The screen asks for registration when the broker reports that no passkey is registered yet.
  screen.registration_required = !stage.registered;
  return screen;
}

ui_state::UiPhase signed_out(const std::string& reason) {
  return ui_state::UiPhase::SignedOut::because(reason);
}

// The phase a failed password sign-in leads to.
ui_state::UiPhase phase_after_login_failure(const SignInRequest& request,
                                            const broker::BrokerError& error) {
  // Wrong credentials are checked first, then each stage the broker can ask for. Any other error
  // ends signed out, with the broker's text after "login: ".
  if (error.is<broker::BrokerError::InvalidCredentials>()) return wrong_password_form(request);
  if (const auto* stage = error.get<broker::BrokerError::TwoFactorRequired>()) {
    return two_factor_screen(request, stage->challenge);
  }
  if (const auto* stage = error.get<broker::BrokerError::PrivilegedAdminPasskeyRequired>()) {
    return admin_passkey_screen(request, *stage);
  }
  return signed_out("login: " + error.display());
}

}  // namespace

// This build stores nothing, so the parameters go unused; connect_task only logs the failure at
// warn level.
Expected<void, std::string> save_login_token(const std::string&, const std::string&,
                                             const std::string&) {
  return unexpected(std::string("saved login is mobile-only"));
}

asio::awaitable<void> connect_task(SignInRequest request,
                                   std::shared_ptr<platform::Runtime> runtime,
                                   ui_state::SharedUiState ui, StartSession start_session) {
  auto client = broker::new_broker_http_client(runtime->blocking_pool(), request.server);
  if (!client) {
    ui.replace(signed_out("broker init: " + client.error().display()));
    co_return;
  }

  broker::LoginSuccess signed_in;
  if (request.token) {
    // A token path, such as the `Connecting` phase that continue_sign_in in two_factor.cpp sets
    // up, has no password to send; the third field is left empty.
    signed_in = broker::LoginSuccess{*request.token, request.username, {}};
  } else {
    auto login = co_await client->login(request.username, request.password);
    // Cleared right after the login await, whatever its outcome, so the request copy holds the
    // password no longer than the call.
    request.password.clear();
    if (!login) {
      ui.replace(phase_after_login_failure(request, login.error()));
      co_return;
    }
    signed_in = std::move(*login);
  }

  auto session = co_await client->create_session(signed_in.bearer);
  if (!session) {
    ui.replace(signed_out("session: " + session.error().display()));
    co_return;
  }

  // On this platform save_login_token always fails, so ticking remember-device only adds a warning
  // to the log and the sign-in goes on.
  if (request.remember_device) {
    const auto saved = save_login_token(request.server, request.username, signed_in.bearer);
    if (!saved)
      log::warn(util::kProgramLogTarget, "failed to save login token", {{"error", saved.error()}});
  }

  std::optional<broker::ManualUpdateHint> hint;
  // The recommended version is optional: if it cannot be fetched, only the hint is dropped.
  const auto recommended = co_await client->fetch_recommended_version();
  if (recommended) {
    hint = broker::manual_update_hint_for(*recommended);
  } else {
    log::debug(util::kProgramLogTarget, "manual update hint unavailable",
               {{"error", recommended.error().display()}});
  }

  // The control takes the server, bearer and session; the session body and the control are then
  // moved into start_session.
  auto control = broker::SessionControl::create(request.server, signed_in.bearer, *session);
  auto started = co_await start_session(runtime, std::move(*session), std::move(hint), ui,
                                        std::move(control), request.all_screens);
  // On success the phase is left alone, since start_session publishes the `Session` phase itself.
  if (!started) ui.replace(signed_out(std::move(started).error()));
}

}  // namespace hollesmirn::core::sign_in
