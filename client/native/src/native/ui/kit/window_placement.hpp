#pragma once
// Where a floating window opens: the first free spot, in reading order, where it covers none
// of the floating windows already open.

#include <imgui.h>
#include <imgui_internal.h>

#include <span>

namespace hollesmirn::native::ui {

// The top-left corner for a window of `size` inside `area` that overlaps none of `taken`:
// the toolkit's own first spot near the area's corner, else beside or below a taken window,
// top rows first. When every spot covers some window, the one covering the least; when the
// window is too big for every spot, the first spot moved up and left as far as it takes to
// keep the window inside with a gap (down to the area's corner).
[[nodiscard]] ImVec2 free_window_spot(ImVec2 size, std::span<const ImRect> taken, ImRect area);

// Before the toolkit window `title` begins: when it opens in this frame (it was not drawn
// in the last one), places it at a free spot of the main viewport, for the size it had when
// last shown or else `expected_size`.
void place_opening_window(const char* title, ImVec2 expected_size);

// The largest size a floating window takes in `area`: the area less a gap at each side, and
// less the first spot's margin above (clear of a top bar).
[[nodiscard]] ImVec2 floating_window_room(ImRect area);

// Whether a window other than the main window's panels (the screens) has the keyboard focus:
// a floating window, or a pop-up opened anywhere.
[[nodiscard]] bool floating_window_has_keys();

// Before the toolkit window `title` begins: it is no larger than the main viewport's room
// (floating_window_room), first opens `default_size` (no larger than the room; a height of 0
// fits the content) at a free spot, opens again where it was, and is moved back inside when
// the main window shrank under it.
void keep_window_inside(const char* title, ImVec2 default_size);

}  // namespace hollesmirn::native::ui
