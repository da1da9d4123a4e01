#pragma once
// When the runner's next frame is due. A frame comes at the latest 33 ms after the last one
// began (the periodic repaint that shows background results and keeps spinners turning), at
// once when input, a lost picture or the application asks for one, and at once when a wake
// came from another thread (new remote pixels): those are drawn without waiting for the tick,
// yet a stream of wakes runs frames no closer than kWakeGap, so a fast stream of updates does
// not turn into as many frames. Whether a frame is drawn is decided apart (DrawSignature): a
// frame that only runs because of a wake and shows nothing new is not drawn.

#include <chrono>

namespace hollesmirn::window_input {

class FrameSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(33);
  static constexpr Clock::duration kWakeGap = std::chrono::milliseconds(8);

  // The first frame is due at once.
  FrameSchedule() = default;

  // Input or the application: the next frame at once.
  void ask() { asked_ = true; }
  // Another thread has something to show: the next frame at once, or kWakeGap after the last
  // one began.
  void wake() { woken_ = true; }
  // A frame begins now; what was asked before it is served by it.
  void frame_started(Clock::time_point now);

  [[nodiscard]] bool due(Clock::time_point now) const { return now >= next_due(); }
  // How long the loop may wait for events before the next frame is due (zero once it is),
  // rounded up to whole milliseconds.
  [[nodiscard]] std::chrono::milliseconds wait_limit(Clock::time_point now) const;

 private:
  [[nodiscard]] Clock::time_point next_due() const;

  Clock::time_point last_start_{};
  bool started_ = false;
  bool asked_ = false;
  bool woken_ = false;
};

}  // namespace hollesmirn::window_input
