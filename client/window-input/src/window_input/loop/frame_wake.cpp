/*
 * Lets other threads ask the event loop for a frame by pushing one custom SDL event under a mutex.
 * queued_ keeps at most one such event outstanding until the loop calls taken(). An eventfd is
 * written whenever an event is queued, and taken() drains it. After close(), wakes push nothing.
 */
#include "window_input/loop/frame_wake.hpp"

#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

namespace hollesmirn::window_input {

// kNoEventType leaves the signal closed. If eventfd fails, wake_fd_ is negative and all fd steps
// are skipped.
FrameWakeSignal::FrameWakeSignal(std::uint32_t event_type)
    : event_type_(event_type),
      open_(event_type != kNoEventType),
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FrameWakeSignal::~FrameWakeSignal() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void FrameWakeSignal::wake() {
  std::lock_guard lock(mutex_);
  // A wake already queued covers any further ones until taken() resets the flag.
  if (!open_ || queued_) return;
  SDL_Event event{};
  event.type = event_type_;
  // A full queue drops it; the periodic frame comes all the same.
  queued_ = SDL_PushEvent(&event) == 1;
  if (queued_ && wake_fd_ >= 0) eventfd_write(wake_fd_, 1);
}

void FrameWakeSignal::taken() {
  std::lock_guard lock(mutex_);
  queued_ = false;
  eventfd_t count = 0;
  if (wake_fd_ >= 0) eventfd_read(wake_fd_, &count);  // non-blocking: empties it, if set
}

void FrameWakeSignal::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

std::function<void()> wake_function(std::shared_ptr<FrameWakeSignal> signal) {
  // The lambda shares ownership, so the signal outlives the loop while any copy of the function
  // exists.
  return [signal = std::move(signal)] { signal->wake(); };
}

}  // namespace hollesmirn::window_input
