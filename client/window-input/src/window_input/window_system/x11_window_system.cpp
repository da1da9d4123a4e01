#include "window_input/window_system/x11_window_system.hpp"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "window_input/window_system/right_alt_key.hpp"

namespace hollesmirn::window_input {
namespace {

Display* x11_display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  return info.info.x11.display;
}

}  // namespace

std::optional<X11DragWatch> X11DragWatch::for_window(SDL_Window* window) {
  Display* display = x11_display(window);
  if (display == nullptr) {
    return std::nullopt;
  }
  X11DragWatch watch;
  watch.enter_ = XInternAtom(display, "XdndEnter", False);
  watch.leave_ = XInternAtom(display, "XdndLeave", False);
  watch.drop_ = XInternAtom(display, "XdndDrop", False);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return watch;
}

DragNotice X11DragWatch::classify(const SDL_Event& event) const {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return DragNotice::Nothing;
  }
  const XEvent& xevent = event.syswm.msg->msg.x11.event;
  if (xevent.type != ClientMessage) {
    return DragNotice::Nothing;
  }
  const Atom type = xevent.xclient.message_type;
  if (type == enter_) {
    return DragNotice::Entered;
  }
  if (type == leave_) {
    return DragNotice::Left;
  }
  if (type == drop_) {
    return DragNotice::Dropped;
  }
  return DragNotice::Nothing;
}

bool x11_right_alt_is_altgr(SDL_Window* window) {
  Display* display = x11_display(window);
  if (display == nullptr) {
    return false;
  }
  const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(kRightAltKeycode), 0, 0);
  return is_altgr_keysym(static_cast<std::uint32_t>(keysym));
}

}  // namespace hollesmirn::window_input
