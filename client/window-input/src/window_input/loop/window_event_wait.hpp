#pragma once
// The frame loop's sleep between frames: until the window system has events, a wake comes or
// the time is up. On X11 it waits on the display's connection and the wake's descriptor
// together: SDL's own wait is woken by a message through the X server and back, a quarter of
// a millisecond on every remote update. Elsewhere it is SDL's wait.

#include <SDL.h>

namespace hollesmirn::window_input {

class WindowEventWait {
 public:
  // `wake_fd`: readable while a wake waits (FrameWakeSignal::wake_fd), or -1.
  WindowEventWait(SDL_Window* window, int wake_fd);

  // True with `event` filled when the wait took an event from SDL's queue; else the caller
  // polls SDL for what came.
  [[nodiscard]] bool wait(int timeout_ms, SDL_Event& event);

 private:
  void* x11_display_ = nullptr;
  int wake_fd_;
};

}  // namespace hollesmirn::window_input
