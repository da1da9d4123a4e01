#pragma once
// Wakes a plain thread that sleeps in poll() on its descriptor: any thread may wake it, and the
// descriptor stays readable until the sleeper clears it, so a wake given before the sleep
// begins is not lost. Many wakes before a clear count as one.

#include "core/platform/unique_fd.hpp"

namespace hollesmirn::core::platform {

class ThreadWake {
 public:
  ThreadWake();

  // Any thread; never blocks.
  void wake();
  // The sleeper, once awake: later wakes make the descriptor readable again.
  void clear();
  // -1 when the system gave no descriptor: the sleeper must then wake on its own.
  [[nodiscard]] int descriptor() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

}  // namespace hollesmirn::core::platform
