/*
 * Reads X11 facts about the window SDL created, through the display and window that
 * SDL_GetWindowWMInfo reports. The Xft.dpi resource comes from a short-lived connection of its
 * own. The drag watch interns the XDND atoms once and later compares client messages against them.
 * The state and full-screen calls read or send _NET_WM_STATE on the window's own connection.
 */
#include "window_input/window_system/x11_window_system.hpp"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "window_input/window_system/right_alt_key.hpp"

namespace hollesmirn::window_input {
namespace {

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

// Empty when SDL cannot report the window, or reports a window system other than X11.
std::optional<X11Window> x11_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return std::nullopt;
  }
  return X11Window{info.info.x11.display, info.info.x11.window};
}

Display* x11_display(SDL_Window* window) {
  const auto found = x11_window(window);
  return found ? found->display : nullptr;
}

constexpr double kDotsPerInchAtScale1 = 96.0;
constexpr double kLargestScale = 4.0;
// No window manager lists more states than this on one window.
constexpr long kMostStates = 64;
constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;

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
  // Without this, SDL drops its window-system events, and classify would never see the XDND client
  // messages.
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
  // Group 0, level 0 of the right Alt keycode: the keysym an unmodified press gives on the first
  // layout.
  const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(kRightAltKeycode), 0, 0);
  return is_altgr_keysym(static_cast<std::uint32_t>(keysym));
}

std::optional<float> scale_from_xft_dpi(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  double dpi = 0.0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
  // Parsing must consume the whole trimmed text. "144" gives 1.5, and "72" gives 0.75, raised to
  // 1.0 below. "400" (above 96 × 4 = 384), "abc", or a trailing newline, which the trim leaves,
  // give none.
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(dpi) ||
      dpi <= 0.0 || dpi > kDotsPerInchAtScale1 * kLargestScale) {
    return std::nullopt;
  }
  return static_cast<float>(std::max(dpi / kDotsPerInchAtScale1, 1.0));
}

std::optional<float> x11_announced_scale() {
  // A connection of its own: it is asked before SDL's window, and SDL's connection, exist.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return std::nullopt;
  }
  // Xlib's own lookup in the connection's resource database, as Xft does.
  const char* dpi = XGetDefault(display, "Xft", "dpi");
  // Parsed before XCloseDisplay, because the text XGetDefault returns belongs to the connection's
  // resource database.
  const std::optional<float> scale =
      dpi != nullptr ? scale_from_xft_dpi(dpi) : std::optional<float>();
  XCloseDisplay(display);
  return scale;
}

std::optional<X11WindowState> x11_window_state(SDL_Window* window) {
  const auto found = x11_window(window);
  if (!found) {
    return std::nullopt;
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(found->display, found->window, &attributes) == 0) {
    return std::nullopt;
  }
  X11WindowState state{attributes.width, attributes.height, false};
  const Atom net_wm_state = XInternAtom(found->display, "_NET_WM_STATE", False);
  const Atom full_screen = XInternAtom(found->display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // Reads without deleting, up to 64 atoms. A failed read or an empty property leaves fullscreen
  // false and still returns the size.
  if (XGetWindowProperty(found->display, found->window, net_wm_state, 0, kMostStates, False,
                         XA_ATOM, &type, &format, &count, &left, &data) == Success &&
      data != nullptr) {
    if (type == XA_ATOM && format == 32) {
      // Xlib hands 32-bit items over as longs.
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        if (atoms[i] == full_screen) state.fullscreen = true;
      }
    }
    XFree(data);
  }
  return state;
}

bool x11_request_full_screen(SDL_Window* window, bool fullscreen) {
  const auto found = x11_window(window);
  if (!found) {
    return false;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = found->window;
  event.xclient.message_type = XInternAtom(found->display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  // Fields follow the EWMH _NET_WM_STATE message: the action, the state atom, no second atom (l[2]
  // stays zero), and source 1 for an application.
  event.xclient.data.l[0] = fullscreen ? kNetWmStateAdd : kNetWmStateRemove;
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(found->display, "_NET_WM_STATE_FULLSCREEN", False));
  event.xclient.data.l[3] = kSourceApplication;
  // Sent to the root window with the substructure masks so the window manager receives it. True
  // only means the message was sent, not that the window manager agreed.
  XSendEvent(found->display, DefaultRootWindow(found->display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &event);
  XFlush(found->display);
  return true;
}

}  // namespace hollesmirn::window_input
