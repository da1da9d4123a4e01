#include "window_input/render/pixel_rect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace hollesmirn::window_input {
namespace {

bool covered_by(const PixelRect& rect, const std::vector<PixelRect>& rects) {
  return std::any_of(rects.begin(), rects.end(),
                     [&](const PixelRect& r) { return contains(r, rect); });
}

// What is left after a hole: the pixels of `from` outside it, each once.
TEST(PixelRect, SubtractLeavesEachPixelOutsideTheHoleOnce) {
  const PixelRect from{10, 20, 50, 60};
  const PixelRect holes[] = {
      {20, 30, 30, 40},   // inside: four pieces
      {0, 0, 5, 5},       // apart: all of it
      {0, 0, 100, 100},   // over all of it: nothing
      {10, 20, 50, 30},   // its top band
      {45, 10, 70, 100},  // across its right edge
      {30, 30, 30, 50},   // empty
  };
  for (const PixelRect& hole : holes) {
    const std::vector<PixelRect> left = subtract(from, hole);
    for (int y = 0; y < 70; ++y) {
      for (int x = 0; x < 70; ++x) {
        const PixelRect pixel{x, y, x + 1, y + 1};
        const bool wanted = contains(from, pixel) && !contains(hole, pixel);
        const auto count = std::count_if(left.begin(), left.end(),
                                         [&](const PixelRect& r) { return contains(r, pixel); });
        ASSERT_EQ(count, wanted ? 1 : 0) << x << "," << y << " hole " << hole.x0 << "," << hole.y0;
      }
    }
    EXPECT_TRUE(
        std::none_of(left.begin(), left.end(), [](const PixelRect& r) { return r.empty(); }));
  }
  EXPECT_EQ(subtract_all({{0, 0, 10, 10}}, std::vector<PixelRect>{{0, 0, 5, 10}, {5, 0, 10, 5}}),
            (std::vector<PixelRect>{{5, 5, 10, 10}}));
}

TEST(PixelRect, MergedDownToCoversEveryRectangleInFewOnesJoiningNeighboursFirst) {
  // Two clusters far apart: each becomes its bounds, not one rectangle over both.
  const std::vector<PixelRect> clusters = {
      {0, 0, 10, 10}, {2000, 0, 2010, 10}, {12, 0, 20, 10}, {2012, 5, 2020, 15}, {5, 12, 15, 20}};
  EXPECT_EQ(merged_down_to(clusters, 2),
            (std::vector<PixelRect>{{0, 0, 20, 20}, {2000, 0, 2020, 15}}));

  // Empty ones left out, those inside a kept one dropped, few enough kept as they are.
  EXPECT_EQ(merged_down_to(std::vector<PixelRect>{{0, 0, 0, 5}, {0, 0, 8, 8}, {1, 1, 3, 3}}, 4),
            (std::vector<PixelRect>{{0, 0, 8, 8}}));
  EXPECT_TRUE(merged_down_to({}, 4).empty());

  // A scrolling terminal's lines on a 4K screen: thousands in, four out, all covered.
  std::vector<PixelRect> lines;
  for (int i = 0; i < 3000; ++i) {
    const int y = (i * 7) % 2160;
    lines.push_back({(i * 37) % 3000, y, (i * 37) % 3000 + 800, std::min(y + 16, 2160)});
  }
  const std::vector<PixelRect> merged = merged_down_to(lines, 4);
  EXPECT_LE(merged.size(), 4U);
  for (const PixelRect& line : lines) ASSERT_TRUE(covered_by(line, merged));
}

}  // namespace
}  // namespace hollesmirn::window_input
