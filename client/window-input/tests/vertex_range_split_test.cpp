#include "window_input/render/vertex_range_split.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit_context.hpp"

namespace hollesmirn::window_input {
namespace {

void no_op_callback(const ImDrawList*, const ImDrawCmd*) {}

// Each triangle of the draw data, as the positions of its three corners, in draw order; a
// callback counts as a marker.
std::vector<ImVec2> drawn_corners(const ImDrawData& data) {
  std::vector<ImVec2> corners;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) corners.emplace_back(-1.0F, -1.0F);
      for (unsigned int i = 0; i < cmd.ElemCount; ++i) {
        const unsigned int at = list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset;
        corners.push_back(list.VtxBuffer[static_cast<int>(at)].pos);
      }
    }
  }
  return corners;
}

class VertexRangeSplitTest : public ::testing::Test {
 protected:
  VertexRangeSplitTest() { ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset; }

  // A frame whose background list holds `rects` small rectangles (four vertices each), with a
  // callback just before the one that opens the second range.
  ImDrawData& frame(int rects) {
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    for (int i = 0; i < rects; ++i) {
      if (i == 65'532 / 4) list.AddCallback(no_op_callback, nullptr);
      const auto x = static_cast<float>(i % 600);
      const auto y = static_cast<float>(i / 600);
      list.AddRectFilled(ImVec2(x, y), ImVec2(x + 1.0F, y + 1.0F), IM_COL32_WHITE);
    }
    ImGui::Render();
    return *ImGui::GetDrawData();
  }

  testing::ToolkitContext toolkit_;
};

TEST_F(VertexRangeSplitTest, EachRangeBecomesAListDrawingTheSameTrianglesFromVertexZero) {
  ImDrawData& data = frame(40'000);  // 160,000 vertices: three ranges
  const std::vector<ImVec2> before = drawn_corners(data);
  ImDrawList** lists = data.CmdLists;
  const int count = data.CmdListsCount;
  {
    const VertexRangeSplit split(data);
    EXPECT_GE(data.CmdListsCount, count + 2);
    for (int n = 0; n < data.CmdListsCount; ++n) {
      const ImDrawList& list = *data.CmdLists[n];
      for (const ImDrawCmd& cmd : list.CmdBuffer) {
        EXPECT_EQ(cmd.VtxOffset, 0U);
        for (unsigned int i = 0; i < cmd.ElemCount; ++i)
          ASSERT_LT(list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)], list.VtxBuffer.Size);
      }
      // A callback is never left at the end of a range, away from the drawing it prepares.
      EXPECT_TRUE(list.CmdBuffer.back().UserCallback == nullptr);
    }
    const std::vector<ImVec2> after = drawn_corners(data);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      ASSERT_EQ(after[i].x, before[i].x) << i;
      ASSERT_EQ(after[i].y, before[i].y) << i;
    }
  }
  EXPECT_EQ(data.CmdLists, lists);
  EXPECT_EQ(data.CmdListsCount, count);
}

TEST_F(VertexRangeSplitTest, AFrameOfOneRangePerListIsHandedOnUntouched) {
  ImDrawData& data = frame(100);
  ImDrawList** lists = data.CmdLists;
  const VertexRangeSplit split(data);
  EXPECT_EQ(data.CmdLists, lists);
}

}  // namespace
}  // namespace hollesmirn::window_input
