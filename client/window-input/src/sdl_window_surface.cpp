/*
 * Carries the toolkit's desktop requests to SDL. Cursor shapes become SDL system cursors, each
 * created once per SDL id and kept in cursors_ for reuse. The input-method rectangle is rounded to
 * whole pixels, and web addresses go to the validating opener.
 */
#include "sdl_window_surface.hpp"

#include <cmath>

#include "web_address.hpp"

namespace hollesmirn::window_input {

// SDL's set of system cursors is smaller, so several shapes share one; any shape not listed, such
// as none, help, copy or zoom_in, falls back to the arrow.
SDL_SystemCursor sdl_system_cursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::text:
    case CursorShape::vertical_text:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::wait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::progress:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::crosshair:
    case CursorShape::cell:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::pointing_hand:
    case CursorShape::grab:
    case CursorShape::grabbing:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::no_drop:
    case CursorShape::not_allowed:
      return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::move:
    case CursorShape::all_scroll:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::resize_horizontal:
    case CursorShape::resize_east:
    case CursorShape::resize_west:
    case CursorShape::resize_column:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::resize_vertical:
    case CursorShape::resize_north:
    case CursorShape::resize_south:
    case CursorShape::resize_row:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::resize_ne_sw:
    case CursorShape::resize_north_east:
    case CursorShape::resize_south_west:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorShape::resize_nw_se:
    case CursorShape::resize_north_west:
    case CursorShape::resize_south_east:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    default:
      return SDL_SYSTEM_CURSOR_ARROW;
  }
}

void SdlWindowSurface::set_cursor_visible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindowSurface::set_cursor(CursorShape shape) {
  const SDL_SystemCursor id = sdl_system_cursor(shape);
  // cursors_ is indexed by the SDL cursor id, so shapes mapped to the same id share one cursor
  // object.
  auto& cursor = cursors_[static_cast<std::size_t>(id)];
  // Created on first use; if SDL_CreateSystemCursor fails, the slot stays empty, the current
  // cursor is kept, and creation is tried again on the next call.
  if (!cursor) {
    cursor.reset(SDL_CreateSystemCursor(id));
  }
  if (cursor) {
    SDL_SetCursor(cursor.get());
  }
}

void SdlWindowSurface::set_ime_allowed(bool /*allowed*/) {
  // SDL delivers typed text only while text input is on, so it stays on for the window's
  // life; the allowance only decides whether an input-method area is given.
}

void SdlWindowSurface::set_ime_area(const Rect& area) {
  // Each value is rounded on its own with lround, halves away from zero: min (10.4, 20.6) with
  // size 99.5 x 15.2 gives x 10, y 21, w 100, h 15.
  SDL_Rect rect{
      static_cast<int>(std::lround(area.min.x)), static_cast<int>(std::lround(area.min.y)),
      static_cast<int>(std::lround(area.width())), static_cast<int>(std::lround(area.height()))};
  SDL_SetTextInputRect(&rect);
}

Expected<void, std::string> SdlWindowSurface::open_url(std::string_view url) {
  return open_web_address(url);
}

}  // namespace hollesmirn::window_input
