#include "window_input/loop/frame_wake.hpp"

#include <SDL.h>

#include <utility>

namespace hollesmirn::window_input {

void FrameWakeSignal::wake() {
  std::lock_guard lock(mutex_);
  if (!open_ || queued_) return;
  SDL_Event event{};
  event.type = event_type_;
  // A full queue drops it; the periodic frame comes all the same.
  queued_ = SDL_PushEvent(&event) == 1;
}

void FrameWakeSignal::taken() {
  std::lock_guard lock(mutex_);
  queued_ = false;
}

void FrameWakeSignal::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

std::function<void()> wake_function(std::shared_ptr<FrameWakeSignal> signal) {
  return [signal = std::move(signal)] { signal->wake(); };
}

}  // namespace hollesmirn::window_input
