#pragma once
// Where a floating window opens: the first free spot, in reading order, where it covers none
// of the floating windows already open.

#include <imgui.h>
#include <imgui_internal.h>

#include <span>

namespace hollesmirn::native::ui {

// The top-left corner for a window of `size` inside `area` that overlaps none of `taken`:
// the toolkit's own first spot near the area's corner, else beside or below a taken window,
// top rows first. When every spot covers some window, the one covering the least; the first
// spot when the window is too big.
[[nodiscard]] ImVec2 free_window_spot(ImVec2 size, std::span<const ImRect> taken, ImRect area);

// Before the toolkit window `title` begins: when it opens in this frame (it was not drawn
// in the last one), places it at a free spot of the main viewport, for the size it had when
// last shown or else `expected_size`.
void place_opening_window(const char* title, ImVec2 expected_size);

}  // namespace hollesmirn::native::ui
