#pragma once
// When the runner's next frame is due. At once when input, a lost picture or the application
// asks for one, and at once when a wake came from another thread (new remote pixels, a
// background task's result): those are drawn without waiting, yet a stream of wakes runs
// frames no closer than kWakeGap, so a fast stream of updates does not turn into as many
// frames. After any of these, frames follow every kInterval for kSettle (the toolkit settles
// its layout and hover states a frame or two later); then they come only every quiet interval,
// which the application chooses each frame (kInterval while something moves by itself, longer
// when nothing does), so an idle window sleeps. Whether a frame is drawn is decided apart
// (DrawSignature): a frame that shows nothing new is not drawn.

#include <chrono>

namespace hollesmirn::window_input {

class FrameSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(33);
  static constexpr Clock::duration kWakeGap = std::chrono::milliseconds(8);
  static constexpr Clock::duration kSettle = std::chrono::milliseconds(250);

  // The first frame is due at once.
  FrameSchedule() = default;

  // Input or the application: the next frame at once.
  void ask() { asked_ = true; }
  // Another thread has something to show: the next frame at once, or kWakeGap after the last
  // one began.
  void wake() { woken_ = true; }
  // A frame begins now; what was asked before it is served by it.
  void frame_started(Clock::time_point now);
  // How long frames may be apart once nothing has happened for kSettle; kInterval until the
  // application says otherwise.
  void set_quiet_interval(Clock::duration interval) { quiet_interval_ = interval; }

  [[nodiscard]] bool due(Clock::time_point now) const { return now >= next_due(); }
  // How long the loop may wait for events before the next frame is due (zero once it is),
  // rounded up to whole milliseconds.
  [[nodiscard]] std::chrono::milliseconds wait_limit(Clock::time_point now) const;

 private:
  [[nodiscard]] Clock::time_point next_due() const;

  Clock::time_point last_start_{};
  Clock::time_point last_stir_{};  // the start of the last frame that served an ask or a wake
  Clock::duration quiet_interval_ = kInterval;
  bool started_ = false;
  bool asked_ = false;
  bool woken_ = false;
};

}  // namespace hollesmirn::window_input
