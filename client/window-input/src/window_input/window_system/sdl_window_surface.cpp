/*
 * Implements the window surface over SDL's process-wide cursor and text-input state. Cursor shapes
 * are mapped to SDL system cursors, each made on first use and kept in a per-id cache for the
 * surface's life. The input-method area is converted from points to the focused window's
 * coordinates. Web addresses pass through the shared validation before they reach the opener. The
 * IME allowance changes nothing here.
 */
#include "window_input/window_system/sdl_window_surface.hpp"

#include <cmath>

#include "window_input/window_system/native_window.hpp"

namespace hollesmirn::window_input {

// Shapes without a case of their own fall back to the arrow. Several shapes share one cursor: Grab
// and Grabbing both give the hand.
SDL_SystemCursor sdl_system_cursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Text:
    case CursorShape::VerticalText:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::Wait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::Progress:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::Crosshair:
    case CursorShape::Cell:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::PointingHand:
    case CursorShape::Grab:
    case CursorShape::Grabbing:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::NoDrop:
    case CursorShape::NotAllowed:
      return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::Move:
    case CursorShape::AllScroll:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::ResizeHorizontal:
    case CursorShape::ResizeEast:
    case CursorShape::ResizeWest:
    case CursorShape::ResizeColumn:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::ResizeVertical:
    case CursorShape::ResizeNorth:
    case CursorShape::ResizeSouth:
    case CursorShape::ResizeRow:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::ResizeNeSw:
    case CursorShape::ResizeNorthEast:
    case CursorShape::ResizeSouthWest:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorShape::ResizeNwSe:
    case CursorShape::ResizeNorthWest:
    case CursorShape::ResizeSouthEast:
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
  // The array is indexed by SDL's cursor id, and has SDL_NUM_SYSTEM_CURSORS slots, one for each
  // id.
  auto& cursor = cursors_[static_cast<std::size_t>(id)];
  // A cursor is made once per id and kept. If creation fails, the slot stays empty, the next call
  // tries again, and the shown cursor is left as it was.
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
  // The area is the focused window's, in its coordinates.
  SDL_Window* focused = SDL_GetKeyboardFocus();
  // Without a focused window no scale is known, so one point is taken as one window coordinate.
  // Example: at 2 coordinates per point, an area at (10, 20) of 100 x 30 points becomes the rect
  // (20, 40, 200, 60).
  const float per_point = focused != nullptr ? window_coordinates_per_point(focused) : 1.0F;
  // Position and size are each rounded to the nearest coordinate on their own, so the rect's right
  // edge may differ by one from the rounded area edge.
  SDL_Rect rect{static_cast<int>(std::lround(area.min.x * per_point)),
                static_cast<int>(std::lround(area.min.y * per_point)),
                static_cast<int>(std::lround(area.width() * per_point)),
                static_cast<int>(std::lround(area.height() * per_point))};
  SDL_SetTextInputRect(&rect);
}

Expected<void, std::string> SdlWindowSurface::open_url(std::string_view url) {
  // The address checks, the refusal without an opener and the logging of a later failure all
  // happen in open_web_address.
  return open_web_address(open_address_, url);
}

}  // namespace hollesmirn::window_input
