#include "window_input/loop/window_event_wait.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace hollesmirn::window_input {

WindowEventWait::WindowEventWait(SDL_Window* window, int wake_fd) : wake_fd_(wake_fd) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (wake_fd >= 0 && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11) {
    x11_display_ = info.info.x11.display;
  }
}

bool WindowEventWait::wait(int timeout_ms, SDL_Event& event) {
  if (x11_display_ == nullptr) return SDL_WaitEventTimeout(&event, timeout_ms) == 1;
  auto* display = static_cast<Display*>(x11_display_);
  // Sends what the frame asked of the server and reads what has come: events Xlib already
  // holds would not wake a poll.
  if (XPending(display) > 0) return false;
  pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  poll(watched, 2, timeout_ms);  // an interruption only ends the wait early
  return false;
}

}  // namespace hollesmirn::window_input
