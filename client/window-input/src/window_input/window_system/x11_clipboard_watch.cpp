/*
 * Opens a private display connection, checks for XFixes, and subscribes the root window to
 * CLIPBOARD owner changes. The caller then polls descriptor() and calls take_changes(), which
 * drains the connection and reports whether any selection event came. The Connection owns the
 * display and closes it when the watch goes.
 */
#include "window_input/window_system/x11_clipboard_watch.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <utility>

namespace hollesmirn::window_input {

struct X11ClipboardWatch::Connection {
  Display* display = nullptr;
  int event_base = 0;
  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

std::unique_ptr<X11ClipboardWatch> X11ClipboardWatch::open() {
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(nullptr);
  Display* const x = connection->display;
  if (x == nullptr) return nullptr;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // The version must be asked before the extension's requests are used; selection events
  // came with its first version.
  if (!XFixesQueryExtension(x, &connection->event_base, &error_base) ||
      !XFixesQueryVersion(x, &major, &minor) || major < 1) {
    // Returning here drops the Connection, whose destructor closes the display just opened.
    return nullptr;
  }
  XFixesSelectSelectionInput(x, DefaultRootWindow(x), XInternAtom(x, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XFlush(x);
  return std::unique_ptr<X11ClipboardWatch>(new X11ClipboardWatch(std::move(connection)));
}

X11ClipboardWatch::X11ClipboardWatch(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11ClipboardWatch::~X11ClipboardWatch() = default;

int X11ClipboardWatch::descriptor() const { return ConnectionNumber(connection_->display); }

bool X11ClipboardWatch::take_changes() {
  Display* const x = connection_->display;
  bool changed = false;
  // XPending reads what the socket holds; events Xlib queued earlier count too.
  while (XPending(x) > 0) {
    XEvent event;
    XNextEvent(x, &event);
    // XFixes event codes start at the event base the server assigned, so the selection event is
    // matched as base plus its offset. Every other event is read and dropped.
    if (event.type == connection_->event_base + XFixesSelectionNotify) changed = true;
  }
  return changed;
}

}  // namespace hollesmirn::window_input
