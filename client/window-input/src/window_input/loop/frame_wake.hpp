#pragma once
// A wake of the runner's frame loop from another thread: one SDL user event, of which at most
// one waits in the queue, so that a burst of wakes costs one event and one frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace hollesmirn::window_input {

class FrameWakeSignal {
 public:
  static constexpr std::uint32_t kNoEventType = static_cast<std::uint32_t>(-1);

  // `event_type` from SDL_RegisterEvents; when SDL had none left, wakes do nothing.
  explicit FrameWakeSignal(std::uint32_t event_type)
      : event_type_(event_type), open_(event_type != kNoEventType) {}

  // Any thread: queue the wake event unless one is waiting already.
  void wake();
  // UI thread, on taking the event from the queue: the next wake queues another.
  void taken();
  // UI thread, before the window system goes: later wakes do nothing.
  void close();

  [[nodiscard]] std::uint32_t event_type() const { return event_type_; }

 private:
  std::mutex mutex_;
  std::uint32_t event_type_;
  bool open_;
  bool queued_ = false;
};

// The callable handed to the application: safe to keep and call from any thread, also after
// the runner has ended.
[[nodiscard]] std::function<void()> wake_function(std::shared_ptr<FrameWakeSignal> signal);

}  // namespace hollesmirn::window_input
