#pragma once
// Clipboard text for threads other than the UI thread, through the window's own clipboard.
//
// On Wayland the compositor hands the clipboard only to the client with the keyboard focus:
// the window's own display connection, which only the UI thread may use. A separate program
// such as wl-paste, lacking the focus, would have to take it with a window of its own, away
// from the window the user is typing in. So another thread asks here, and the frame loop
// answers from the window's clipboard at its next frame.

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "base/util/expected.hpp"
#include "window_input/shared/clipboard.hpp"

namespace hollesmirn::window_input {

class WindowClipboardRelay {
 public:
  // Any thread. Waits up to `limit` for the UI thread; errors are short texts without
  // clipboard content.
  [[nodiscard]] Expected<std::string, std::string> read_text(std::chrono::milliseconds limit);
  [[nodiscard]] Expected<void, std::string> write_text(std::string text,
                                                       std::chrono::milliseconds limit);

  // UI thread: answers every waiting request from `store`.
  void serve(ClipboardStore& store);
  // UI thread, when the window goes: waiting and later requests fail at once.
  void close();

 private:
  struct Request;
  [[nodiscard]] Expected<std::string, std::string> ask(std::shared_ptr<Request> request,
                                                       std::chrono::milliseconds limit);

  std::mutex mutex_;
  std::deque<std::shared_ptr<Request>> waiting_;
  bool closed_ = false;
};

// The relay of the window shown on a Wayland display, or null: on X11 every thread reaches
// the clipboard through its own connection, and before or after the window there is none.
[[nodiscard]] std::shared_ptr<WindowClipboardRelay> window_clipboard_relay();
// The runner's: publishes the window's relay (null when it goes).
void publish_window_clipboard_relay(std::shared_ptr<WindowClipboardRelay> relay);

}  // namespace hollesmirn::window_input
