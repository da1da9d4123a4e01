// Where glyphs added to a built atlas go: cells never overlap, stay inside the texture's width
// and the rows allowed, share shelves with cells of about their height, and the rows in use
// tell the texture's height.

#include <gtest/gtest.h>

#include <vector>

#include "native/ui/kit/fonts_atlas_shelves.hpp"

namespace hollesmirn::native {
namespace {

struct Cell {
  int width;
  int height;
};

struct Placed {
  ui::CellPlace at;
  Cell cell;
};

bool overlap(const Placed& a, const Placed& b) {
  return a.at.x < b.at.x + b.cell.width && b.at.x < a.at.x + a.cell.width &&
         a.at.y < b.at.y + b.cell.height && b.at.y < a.at.y + a.cell.height;
}

TEST(AtlasShelves, CellsFillShelvesBelowTheBuiltRowsWithoutOverlap) {
  ui::AtlasShelves shelves(100, 40, 1000);
  EXPECT_EQ(shelves.rows_used(), 40) << "nothing placed yet: the built rows";
  std::vector<Placed> placed;
  // Glyphs of three sizes in turn, as a text shown in three fonts asks for them.
  for (int i = 0; i < 60; ++i) {
    const Cell cell = i % 3 == 0 ? Cell{17, 18} : i % 3 == 1 ? Cell{13, 14} : Cell{24, 26};
    const auto at = shelves.place(cell.width, cell.height);
    ASSERT_TRUE(at.has_value()) << i;
    placed.push_back({*at, cell});
  }
  int lowest = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& a = placed[i];
    EXPECT_GE(a.at.y, 40) << "above the built rows";
    EXPECT_GE(a.at.x, 0);
    EXPECT_LE(a.at.x + a.cell.width, 100) << "past the texture's width";
    lowest = std::max(lowest, a.at.y + a.cell.height);
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(a, placed[j])) << i << " and " << j;
  }
  EXPECT_EQ(shelves.rows_used(), lowest) << "the rows in use end at the lowest cell";
  // Twenty cells of each size on shelves of their own: five, seven and four to a shelf.
  EXPECT_EQ(lowest, 40 + 4 * 18 + 3 * 14 + 5 * 26);
}

TEST(AtlasShelves, ACellThatDoesNotFitIsRefusedAndTheOthersStillGo) {
  ui::AtlasShelves shelves(64, 10, 50);
  EXPECT_FALSE(shelves.place(65, 5).has_value()) << "wider than the texture";
  EXPECT_FALSE(shelves.place(0, 5).has_value());
  ASSERT_TRUE(shelves.place(32, 30).has_value());
  EXPECT_FALSE(shelves.place(10, 11).has_value()) << "a new shelf would pass the most rows";
  const auto beside = shelves.place(32, 28);
  ASSERT_TRUE(beside.has_value()) << "still fits beside the first on its shelf";
  EXPECT_EQ(beside->x, 32);
  EXPECT_EQ(beside->y, 10);
  ASSERT_TRUE(shelves.place(20, 10).has_value()) << "the last ten rows";
  EXPECT_EQ(shelves.rows_used(), 50);
}

}  // namespace
}  // namespace hollesmirn::native
