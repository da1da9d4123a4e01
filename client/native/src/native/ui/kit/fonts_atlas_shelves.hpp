#pragma once
// Places the cells of glyphs added to a built font atlas in the texture rows below what the
// toolkit built, on shelves: rows of cells of about one height, filled left to right. Places
// only; the texture grows to the rows in use. Pure.

#include <optional>
#include <vector>

namespace hollesmirn::native::ui {

struct CellPlace {
  int x = 0;
  int y = 0;
};

class AtlasShelves {
 public:
  // Shelves `width` wide from row `first_row`, none reaching past `most_rows`.
  AtlasShelves(int width, int first_row, int most_rows);

  // Where a cell of `width` × `height` goes; none when it does not fit in the rows left.
  [[nodiscard]] std::optional<CellPlace> place(int width, int height);

  // The rows in use from the top of the texture: the height it needs.
  [[nodiscard]] int rows_used() const { return next_shelf_y_; }

 private:
  struct Shelf {
    int y = 0;
    int height = 0;
    int used_width = 0;
  };

  int width_;
  int most_rows_;
  int next_shelf_y_;
  std::vector<Shelf> shelves_;
};

}  // namespace hollesmirn::native::ui
