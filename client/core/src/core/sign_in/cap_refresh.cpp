/*
 * Keeps one session's capability fresh. The task works out from the credentials' expiry and the
 * injected clock how long to wait, then sleeps in one-second steps while watching the session's
 * stop flag, and then asks the broker for a refresh. A new capability replaces the credentials in
 * the shared SessionControl and the loop starts over. A 401 stops the session and, unless it had
 * already ended, shows the sign-in form; other failures pause a minute and try again.
 */
#include "core/sign_in/cap_refresh.hpp"

#include <limits>

#include "base/log/log.hpp"
#include "core/broker/broker_client.hpp"
#include "core/platform/timer_sleep.hpp"
#include "core/util/log_targets.hpp"

namespace hollesmirn::core::sign_in {
namespace {

constexpr std::int64_t kRefreshLead = 60;
constexpr std::int64_t kMinimumWait = 60;
constexpr auto kStep = std::chrono::seconds(1);
constexpr auto kPauseAfterFailure = std::chrono::seconds(60);

// Clamps instead of wrapping. When a - b overflows with b positive the true result lies below the
// range, so it gives the minimum; otherwise it gives the maximum. An absurd expiry therefore still
// yields a usable wait.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::min()
                 : std::numeric_limits<std::int64_t>::max();
  }
  return result;
}

bool stopped(const broker::SessionControl& control) { return control.stop->load(); }

ui_state::UiPhase session_expired_form(const broker::SessionControl& control) {
  ui_state::UiPhase::Login form;
  form.server = control.server;
  form.error = "session expired; please log in again";
  return form;
}

}  // namespace

RefreshClock system_refresh_clock() {
  return RefreshClock{
      [] {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
        return seconds.count() < 0 ? std::int64_t{0} : static_cast<std::int64_t>(seconds.count());
      },
      platform::sleep_for};
}

// Worked through: with expires_at 1000 and now 400, the wait is 600 - 60 = 540 s. With expires_at
// 430 and now 400, it is 30 - 60 = -30, raised to 60. An expiry far in the past saturates to the
// minimum and also gives 60.
std::uint64_t refresh_wait_seconds(std::int64_t expires_at, std::int64_t now) {
  const std::int64_t due_in = saturating_sub(saturating_sub(expires_at, now), kRefreshLead);
  return static_cast<std::uint64_t>(due_in > kMinimumWait ? due_in : kMinimumWait);
}

asio::awaitable<void> cap_refresh_task(std::shared_ptr<platform::Runtime> runtime,
                                       std::shared_ptr<broker::SessionControl> control,
                                       ui_state::SharedUiState ui, RefreshClock clock) {
  // One client serves the whole task; if it cannot be built the task ends at once and the
  // capability is never refreshed.
  auto client = broker::new_broker_http_client(runtime->blocking_pool(), control->server);
  if (!client) {
    log::warn(util::kProgramLogTarget, "cap-refresh: broker init failed",
              {{"error", client.error().display()}});
    co_return;
  }
  while (!stopped(*control)) {
    const std::int64_t now = clock.now_seconds();
    const std::uint64_t wait = refresh_wait_seconds(control->credentials().expires_at, now);
    // One-second steps so a stop is noticed within about a second.
    for (std::uint64_t step = 0; step < wait; ++step) {
      if (stopped(*control)) co_return;
      co_await clock.sleep(kStep);
    }
    // Checked again after the steps, because the last one-second sleep may have ended after a
    // stop.
    if (stopped(*control)) co_return;

    const std::string session_id = control->credentials().session_id;
    auto refreshed = co_await client->refresh_session(control->bearer, session_id);
    if (refreshed) {
      control->replace_credentials(std::move(*refreshed));
      log::debug(util::kProgramLogTarget, "cap-refresh: rotated cap");
      continue;
    }
    if (refreshed.error().is<broker::BrokerError::InvalidCredentials>()) {
      log::info(util::kProgramLogTarget, "cap-refresh: 401 \xE2\x80\x94 session expired");
      // A session that ended while the request was out (a disconnect, a drop) may have a
      // newer sign-in or session on screen by now: the late answer must not replace it.
      const bool ended_meanwhile = stopped(*control);
      control->request_stop();
      if (!ended_meanwhile) ui.replace(session_expired_form(*control));
      co_return;
    }
    log::warn(util::kProgramLogTarget, "cap-refresh: transient failure",
              {{"error", refreshed.error().display()}});
    // After this pause the wait is worked out again. For a capability already near or past expiry
    // that wait is the 60 s minimum, so failing retries come about every two minutes.
    co_await clock.sleep(kPauseAfterFailure);
  }
}

}  // namespace hollesmirn::core::sign_in
