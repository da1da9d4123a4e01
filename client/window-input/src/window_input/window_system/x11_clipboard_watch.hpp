#pragma once
// Word from the X server that the CLIPBOARD selection changed hands (the XFixes extension's
// selection events), so the clipboard need not be read to learn that nothing was copied. On a
// connection of the watch's own: the window's connection belongs to the UI thread.

#include <memory>

namespace hollesmirn::window_input {

class X11ClipboardWatch {
 public:
  // Null when no X display answers or its server lacks XFixes: the caller polls then.
  [[nodiscard]] static std::unique_ptr<X11ClipboardWatch> open();
  ~X11ClipboardWatch();
  X11ClipboardWatch(const X11ClipboardWatch&) = delete;
  X11ClipboardWatch& operator=(const X11ClipboardWatch&) = delete;

  // Readable when the server has sent something; take_changes() reads it.
  [[nodiscard]] int descriptor() const;
  // Takes what the server sent, without waiting: true when CLIPBOARD got an owner (a new one,
  // or the same one again for a new copy) or lost it since the last call.
  [[nodiscard]] bool take_changes();

 private:
  struct Connection;
  explicit X11ClipboardWatch(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
};

}  // namespace hollesmirn::window_input
