#pragma once
// Where a toolkit draw command lands and how its texture coordinates stretch over it: an image
// drawn as a quad maps texels to points along each axis.

#include <limits>

#include <imgui.h>

namespace hollesmirn::window_input {

// Points to texture coordinates and back along one axis: pos = pos0 + (uv - uv0) * stretch.
struct AxisMap {
  float pos0 = 0.0F;
  float uv0 = 0.0F;
  float stretch = 0.0F;
};

// The vertices a command draws, their extent, and whether their texture coordinates stretch
// linearly over it (as an image's do).
struct CommandShape {
  ImVec2 pos_min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  ImVec2 pos_max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  ImVec2 uv_min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  ImVec2 uv_max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  bool linear = false;
  AxisMap x;
  AxisMap y;
};

[[nodiscard]] CommandShape command_shape(const ImDrawList& list, const ImDrawCmd& cmd);

}  // namespace hollesmirn::window_input
