#pragma once
// What the toolkit wants from the desktop after a frame: a cursor shape, a web address to
// open, text a widget copied, and where a text field edits (for input methods).

#include <cstdint>
#include <optional>
#include <string>

#include "window_input/shared/geometry.hpp"

namespace hollesmirn::window_input {

enum class CursorShape : std::uint8_t {
  DefaultCursor,
  None,
  ContextMenu,
  Help,
  PointingHand,
  Progress,
  Wait,
  Cell,
  Crosshair,
  Text,
  VerticalText,
  Alias,
  Copy,
  Move,
  NoDrop,
  NotAllowed,
  Grab,
  Grabbing,
  AllScroll,
  ResizeHorizontal,
  ResizeNeSw,
  ResizeNwSe,
  ResizeVertical,
  ResizeEast,
  ResizeSouthEast,
  ResizeSouth,
  ResizeSouthWest,
  ResizeWest,
  ResizeNorthWest,
  ResizeNorth,
  ResizeNorthEast,
  ResizeColumn,
  ResizeRow,
  ZoomIn,
  ZoomOut,
};

struct PlatformOutput {
  // Filled by the runner from the toolkit after the frame; the application may override it.
  CursorShape cursor = CursorShape::DefaultCursor;
  // Opened in the desktop's browser; only http: and https: addresses are opened.
  std::optional<std::string> open_url;
  // Text a widget copied or cut in this frame; empty when none.
  std::string copied_text;
  // The rectangle (points) of the text being edited, when a text field wants input.
  std::optional<Rect> ime_rect;
};

}  // namespace hollesmirn::window_input
