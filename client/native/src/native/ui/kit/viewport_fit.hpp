#pragma once
// Floating bars that keep inside the main window however small the user makes it.

#include <imgui.h>

namespace hollesmirn::native::ui {

// Before a bar's window begins: it grows with its content up to the main window's work area
// less `margin` on every side, and no further; what does not fit then scrolls sideways.
void fit_next_window_to_viewport(float margin);

// The flags of such a bar: no title, no resize grip, sized by its content, fixed in place,
// with a horizontal scroll bar only when its content is wider than the window allows.
inline constexpr ImGuiWindowFlags kFittedBarFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_HorizontalScrollbar;

}  // namespace hollesmirn::native::ui
