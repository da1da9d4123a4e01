/*
 * Asks the current CLIPBOARD owner for its TARGETS list, on a fresh display connection with a 1x1
 * window of its own. It waits up to the limit for the owner's SelectionNotify, then reads and
 * deletes the answer property. Each listed atom is checked against the wanted names, interned as
 * atoms. DisplayCloser closes the connection on every return.
 */
#include "window_input/window_system/x11_clipboard_targets.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace hollesmirn::window_input {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// Waits for the owner's answer to the request of `window`, up to `limit`.
bool wait_for_selection_notify(Display* display, Window window, std::chrono::milliseconds limit,
                               XSelectionEvent& answer) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Drains everything Xlib already queued before polling. Poll sees only the socket, so an
    // answer already read into the queue would otherwise wait out the whole limit.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionNotify && event.xselection.requestor == window) {
        answer = event.xselection;
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Recomputed on each pass, so unrelated events, or a poll cut short by a signal, do not
    // stretch the total wait past `limit`.
    if (left.count() <= 0) return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (poll(&connection, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool x11_clipboard_lists_any(std::span<const std::string_view> wanted,
                             std::chrono::milliseconds limit) {
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return false;
  Display* const x = display.get();
  const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
  if (XGetSelectionOwner(x, clipboard) == None) return false;
  // Wanted names are compared as atoms: an owner's list may hold atoms that name nothing,
  // and asking for their names would be an X error.
  std::vector<Atom> wanted_atoms;
  for (const std::string_view name : wanted) {
    wanted_atoms.push_back(XInternAtom(x, std::string(name).c_str(), False));
  }
  const Atom targets = XInternAtom(x, "TARGETS", False);
  const Atom property = XInternAtom(x, "HOLLESMIRN_CLIPBOARD_TARGETS", False);
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(x, clipboard, targets, property, window, CurrentTime);
  XFlush(x);
  XSelectionEvent answer{};
  // A None property in the answer means the owner refused the TARGETS request.
  if (!wait_for_selection_notify(x, window, limit, answer) || answer.property == None) {
    return false;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // Reads up to 4096 32-bit items and deletes the property once read; a longer list is cut there.
  if (XGetWindowProperty(x, window, property, 0, 4096, True, AnyPropertyType, &type, &format,
                         &count, &remaining, &data) != Success) {
    return false;
  }
  bool listed = false;
  if (data != nullptr && format == 32) {
    // Format 32 items come as longs, whatever their size on the wire.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    listed = std::any_of(atoms, atoms + count, [&](Atom atom) {
      return std::find(wanted_atoms.begin(), wanted_atoms.end(), atom) != wanted_atoms.end();
    });
  }
  if (data != nullptr) XFree(data);
  return listed;
}

}  // namespace hollesmirn::window_input
