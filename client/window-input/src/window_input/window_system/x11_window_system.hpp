#pragma once
// X11-only facts SDL 2 does not report: files dragged over the window (XDND client
// messages) and whether the layout's right Alt is AltGraph.

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace hollesmirn::window_input {

enum class DragNotice : std::uint8_t { Nothing, Entered, Left, Dropped };

class X11DragWatch {
 public:
  // None when the window is not an X11 window. Turns on SDL's window-system events.
  [[nodiscard]] static std::optional<X11DragWatch> for_window(SDL_Window* window);

  [[nodiscard]] DragNotice classify(const SDL_Event& event) const;

 private:
  unsigned long enter_ = 0;
  unsigned long leave_ = 0;
  unsigned long drop_ = 0;
};

// True when the key at the right Alt position types ISO level 3 (AltGraph) on the current
// X11 layout; false on other window systems.
[[nodiscard]] bool x11_right_alt_is_altgr(SDL_Window* window);

}  // namespace hollesmirn::window_input
