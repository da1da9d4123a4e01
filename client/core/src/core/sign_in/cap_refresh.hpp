#pragma once
// Capability refresh: while a session lives, renew its capability one minute before it
// expires. A refused refresh (401) ends the session and shows the sign-in form; any other
// failure is logged and retried.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/broker/session_control.hpp"
#include "core/platform/runtime.hpp"
#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::core::sign_in {

// The task's time base; tests replace both.
struct RefreshClock {
  // Wall clock in whole Unix seconds; a clock before 1970 reads 0.
  std::function<std::int64_t()> now_seconds;
  std::function<asio::awaitable<void>(std::chrono::seconds)> sleep;
};

[[nodiscard]] RefreshClock system_refresh_clock();

// Seconds to wait before refreshing a capability that expires at `expires_at`: the refresh
// is due 60 s before expiry, and never sooner than 60 s from now.
[[nodiscard]] std::uint64_t refresh_wait_seconds(std::int64_t expires_at, std::int64_t now);

asio::awaitable<void> cap_refresh_task(std::shared_ptr<platform::Runtime> runtime,
                                       std::shared_ptr<broker::SessionControl> control,
                                       ui_state::SharedUiState ui,
                                       RefreshClock clock = system_refresh_clock());

}  // namespace hollesmirn::core::sign_in
