#pragma once
// A wake of the runner's frame loop from another thread: one SDL user event, of which at most
// one waits in the queue, so that a burst of wakes costs one event and one frame. The wake
// also makes `wake_fd` readable while its event waits, for a loop that sleeps outside SDL
// (window_event_wait.hpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace hollesmirn::window_input {

class FrameWakeSignal {
 public:
  static constexpr std::uint32_t kNoEventType = static_cast<std::uint32_t>(-1);

  // `event_type` from SDL_RegisterEvents; when SDL had none left, wakes do nothing.
  explicit FrameWakeSignal(std::uint32_t event_type);
  ~FrameWakeSignal();
  FrameWakeSignal(const FrameWakeSignal&) = delete;
  FrameWakeSignal& operator=(const FrameWakeSignal&) = delete;

  // Any thread: queue the wake event unless one is waiting already.
  void wake();
  // UI thread, on taking the event from the queue: the next wake queues another.
  void taken();
  // UI thread, before the window system goes: later wakes do nothing.
  void close();

  [[nodiscard]] std::uint32_t event_type() const { return event_type_; }
  // Readable while a wake event waits in the queue; -1 when the system gave no descriptor.
  [[nodiscard]] int wake_fd() const { return wake_fd_; }

 private:
  std::mutex mutex_;
  std::uint32_t event_type_;
  bool open_;
  bool queued_ = false;
  int wake_fd_ = -1;
};

// The callable handed to the application: safe to keep and call from any thread, also after
// the runner has ended.
[[nodiscard]] std::function<void()> wake_function(std::shared_ptr<FrameWakeSignal> signal);

}  // namespace hollesmirn::window_input
