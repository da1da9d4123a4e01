/*
 * Measures a draw command's vertices and tests whether their texture coordinates map to positions
 * by one straight-line function per axis. A first pass over the command's indices gathers the
 * extent in points and in texture coordinates. From those extents it builds one AxisMap per axis,
 * and a second pass checks every vertex against both maps.
 */
#include "window_input/render/command_shape.hpp"

#include <algorithm>
#include <cmath>

namespace hollesmirn::window_input {
namespace {

// How far a vertex may lie from the straight stretch of its texture coordinates, in points.
constexpr float kLinearTolerance = 0.01F;

template <typename Visit>
void each_vertex(const ImDrawList& list, const ImDrawCmd& cmd, Visit&& visit) {
  for (unsigned int i = 0; i < cmd.ElemCount; ++i) {
    // Indices count from VtxOffset; a vertex reached by several indices is visited once per index,
    // and an index past the vertex buffer is skipped.
    const unsigned int at = list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset;
    if (at < static_cast<unsigned int>(list.VtxBuffer.Size))
      visit(list.VtxBuffer[static_cast<int>(at)]);
  }
}

// Fails on a flat extent on either side: pos 10..110 over uv 0..0.5 gives stretch 200, but uv
// 0.5..0.5 gives no map.
bool axis_map(float pos_min, float pos_max, float uv_min, float uv_max, AxisMap& map) {
  if (!(pos_max > pos_min) || !(uv_max > uv_min)) return false;
  map = {pos_min, uv_min, (pos_max - pos_min) / (uv_max - uv_min)};
  return true;
}

}  // namespace

CommandShape command_shape(const ImDrawList& list, const ImDrawCmd& cmd) {
  CommandShape shape;
  each_vertex(list, cmd, [&](const ImDrawVert& v) {
    shape.pos_min = {std::min(shape.pos_min.x, v.pos.x), std::min(shape.pos_min.y, v.pos.y)};
    shape.pos_max = {std::max(shape.pos_max.x, v.pos.x), std::max(shape.pos_max.y, v.pos.y)};
    shape.uv_min = {std::min(shape.uv_min.x, v.uv.x), std::min(shape.uv_min.y, v.uv.y)};
    shape.uv_max = {std::max(shape.uv_max.x, v.uv.x), std::max(shape.uv_max.y, v.uv.y)};
  });
  shape.linear =
      axis_map(shape.pos_min.x, shape.pos_max.x, shape.uv_min.x, shape.uv_max.x, shape.x) &&
      axis_map(shape.pos_min.y, shape.pos_max.y, shape.uv_min.y, shape.uv_max.y, shape.y);
  if (shape.linear) {
    each_vertex(list, cmd, [&](const ImDrawVert& v) {
      const float x = shape.x.pos0 + (v.uv.x - shape.x.uv0) * shape.x.stretch;
      const float y = shape.y.pos0 + (v.uv.y - shape.y.uv0) * shape.y.stretch;
      if (std::fabs(x - v.pos.x) > kLinearTolerance || std::fabs(y - v.pos.y) > kLinearTolerance) {
        shape.linear = false;
      }
    });
  }
  return shape;
}

}  // namespace hollesmirn::window_input
