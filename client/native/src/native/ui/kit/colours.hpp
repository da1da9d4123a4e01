#pragma once
// The colour roles of every screen and window (opaque RGB).

#include <imgui.h>

namespace hollesmirn::native::ui::colours {

constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

inline constexpr ImU32 ink = rgb(19, 33, 28);          // body text, labels
inline constexpr ImU32 brand = rgb(15, 59, 42);        // titles, panel fills, primary buttons
inline constexpr ImU32 accent = rgb(21, 85, 61);       // links, information lines, hover borders
inline constexpr ImU32 danger = rgb(161, 59, 42);      // errors
inline constexpr ImU32 amber = rgb(183, 131, 47);      // warnings, floating-panel borders, choices
inline constexpr ImU32 light = rgb(251, 253, 251);     // window background, text on brand
inline constexpr ImU32 pale = rgb(238, 245, 241);      // secondary fills
inline constexpr ImU32 hairline = rgb(223, 232, 227);  // quiet borders
inline constexpr ImU32 black = rgb(0, 0, 0);           // behind the remote desktop

inline ImVec4 vec4(ImU32 colour) { return ImGui::ColorConvertU32ToFloat4(colour); }

}  // namespace hollesmirn::native::ui::colours
