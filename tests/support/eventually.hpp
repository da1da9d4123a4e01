#pragma once
// Waiting in a test for a state another thread or process brings about: the condition is
// looked at until it holds or the limit passes, so a loaded machine is slower, never wrong.

#include <chrono>
#include <functional>
#include <thread>

namespace hollesmirn::test_support {

// True once `condition` holds; false when `limit` passed first (a failure, not a timing check).
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace hollesmirn::test_support
