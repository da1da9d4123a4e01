#pragma once
// What the toolkit wants from the desktop after a frame: a cursor shape, a web address to
// open, text a widget copied, and where a text field edits (for input methods).

#include <cstdint>
#include <optional>
#include <string>

#include "geometry.hpp"

namespace hollesmirn::window_input {

enum class CursorShape : std::uint8_t {
  default_cursor,
  none,
  context_menu,
  help,
  pointing_hand,
  progress,
  wait,
  cell,
  crosshair,
  text,
  vertical_text,
  alias,
  copy,
  move,
  no_drop,
  not_allowed,
  grab,
  grabbing,
  all_scroll,
  resize_horizontal,
  resize_ne_sw,
  resize_nw_se,
  resize_vertical,
  resize_east,
  resize_south_east,
  resize_south,
  resize_south_west,
  resize_west,
  resize_north_west,
  resize_north,
  resize_north_east,
  resize_column,
  resize_row,
  zoom_in,
  zoom_out,
};

struct PlatformOutput {
  // Filled by the runner from the toolkit after the frame; the application may override it.
  CursorShape cursor = CursorShape::default_cursor;
  // Opened in the desktop's browser; only http: and https: addresses are opened.
  std::optional<std::string> open_url;
  // Text a widget copied or cut in this frame; empty when none.
  std::string copied_text;
  // The rectangle (points) of the text being edited, when a text field wants input.
  std::optional<Rect> ime_rect;
};

}  // namespace hollesmirn::window_input
