/*
 * Derives the next frame's due time from the last start, the last start that served an ask or a
 * wake, and the pending flags.
 */
#include "window_input/loop/frame_schedule.hpp"

#include <algorithm>

namespace hollesmirn::window_input {

void FrameSchedule::frame_started(Clock::time_point now) {
  // The first frame, and any frame serving an ask or a wake, restarts the settle period.
  if (!started_ || asked_ || woken_) last_stir_ = now;
  last_start_ = now;
  started_ = true;
  asked_ = false;
  woken_ = false;
}

FrameSchedule::Clock::time_point FrameSchedule::next_due() const {
  // The earliest time point, so due() is true at once.
  if (!started_ || asked_) return Clock::time_point::min();
  if (woken_) return last_start_ + kWakeGap;
  // For example, 100 ms after a stir the schedule is still settling, so the gap is min(33 ms,
  // quiet).
  const bool settling = last_start_ - last_stir_ < kSettle;
  return last_start_ + (settling ? std::min(kInterval, quiet_interval_) : quiet_interval_);
}

std::chrono::milliseconds FrameSchedule::wait_limit(Clock::time_point now) const {
  const Clock::time_point due_at = next_due();
  if (now >= due_at) return std::chrono::milliseconds(0);
  // Rounded up so the wait never ends before the due time.
  return std::chrono::ceil<std::chrono::milliseconds>(due_at - now);
}

}  // namespace hollesmirn::window_input
