#pragma once
// WindowSurface on SDL's (one) window: system cursors, the input-method area, the browser.
// SDL keeps the cursor and the text-input area per process, so no window is named.

#include <SDL.h>

#include <array>
#include <memory>
#include <utility>

#include "window_input/window_system/web_address.hpp"
#include "window_input/window_system/window_surface.hpp"

namespace hollesmirn::window_input {

class SdlWindowSurface final : public WindowSurface {
 public:
  // Web addresses go to `open_address`; without one they are refused.
  explicit SdlWindowSurface(AddressOpener open_address) : open_address_(std::move(open_address)) {}

  void set_cursor_visible(bool visible) override;
  void set_cursor(CursorShape shape) override;
  void set_ime_allowed(bool allowed) override;
  void set_ime_area(const Rect& area) override;
  [[nodiscard]] Expected<void, std::string> open_url(std::string_view url) override;

 private:
  AddressOpener open_address_;
  struct CursorDeleter {
    void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
  };
  std::array<std::unique_ptr<SDL_Cursor, CursorDeleter>, SDL_NUM_SYSTEM_CURSORS> cursors_;
};

// The closest of SDL's system cursors to a CSS cursor shape.
[[nodiscard]] SDL_SystemCursor sdl_system_cursor(CursorShape shape);

}  // namespace hollesmirn::window_input
