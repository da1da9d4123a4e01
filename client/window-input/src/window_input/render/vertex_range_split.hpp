#pragma once
// The toolkit's 16-bit indices reach 65,536 vertices; past that a draw list starts a new
// vertex range (a command's VtxOffset). The GL ES renderer ignores that offset, so each list
// that uses one is handed to it as several lists, one per range, each starting at vertex 0.
// This works on every GL ES 3 context, where a base-vertex draw needs ES 3.2.

#include <memory>
#include <vector>

#include <imgui.h>

namespace hollesmirn::window_input {

// While it lives, `draw_data` lists the ranges as lists of their own; lists with one range are
// passed through untouched, so a frame of ordinary size copies nothing.
class VertexRangeSplit {
 public:
  explicit VertexRangeSplit(ImDrawData& draw_data);
  ~VertexRangeSplit();
  VertexRangeSplit(const VertexRangeSplit&) = delete;
  VertexRangeSplit& operator=(const VertexRangeSplit&) = delete;

 private:
  ImDrawData& draw_data_;
  ImDrawList** original_lists_;
  int original_count_;
  std::vector<std::unique_ptr<ImDrawList>> ranges_;
  std::vector<ImDrawList*> lists_;
};

}  // namespace hollesmirn::window_input
