#pragma once
// A pause inside a coroutine, on the coroutine's own executor; a cancelled wait throws.

#include <asio/awaitable.hpp>

#include <chrono>

namespace hollesmirn::core::platform {

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace hollesmirn::core::platform
