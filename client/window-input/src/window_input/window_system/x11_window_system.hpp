#pragma once
// X11-only facts SDL 2 does not report: files dragged over the window (XDND client
// messages), whether the layout's right Alt is AltGraph, the scale the desktop announces, and
// the window as the X server and the window manager have it.

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>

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

// The scale the desktop announces in the Xft.dpi resource (96 dots per inch is 1), read as the
// toolkits read it: from the resources of the display named by DISPLAY, as its root window held
// them when asked. None without such a display or resource, or for a value that is not a
// positive number of at most 384. Below 96 counts as 96: nothing is drawn smaller than its
// points.
[[nodiscard]] std::optional<float> x11_announced_scale();
[[nodiscard]] std::optional<float> scale_from_xft_dpi(std::string_view value);

// The window as the X server has it (its size) and as the window manager says it is (its
// _NET_WM_STATE), which SDL 2 does not follow: a size the window manager refused stays SDL's
// size, and a full-screen state the window manager set or took away leaves SDL's flag as it
// was. None on other window systems or when the window cannot be read.
struct X11WindowState {
  int width = 0;
  int height = 0;
  bool fullscreen = false;
};
[[nodiscard]] std::optional<X11WindowState> x11_window_state(SDL_Window* window);

// Asks the window manager to add or remove the window's full-screen state; false on other
// window systems.
bool x11_request_full_screen(SDL_Window* window, bool fullscreen);

}  // namespace hollesmirn::window_input
