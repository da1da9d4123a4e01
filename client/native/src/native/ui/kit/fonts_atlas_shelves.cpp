#include "native/ui/kit/fonts_atlas_shelves.hpp"

namespace hollesmirn::native::ui {

AtlasShelves::AtlasShelves(int width, int first_row, int most_rows)
    : width_(width), most_rows_(most_rows), next_shelf_y_(first_row) {}

std::optional<CellPlace> AtlasShelves::place(int width, int height) {
  if (width <= 0 || height <= 0 || width > width_) return std::nullopt;
  // A shelf at most a quarter taller than the cell: glyphs of one size share shelves, and a
  // short cell wastes little of a tall shelf.
  for (Shelf& shelf : shelves_) {
    if (shelf.height < height || shelf.height * 4 > height * 5) continue;
    if (shelf.used_width + width > width_) continue;
    const CellPlace at{shelf.used_width, shelf.y};
    shelf.used_width += width;
    return at;
  }
  if (next_shelf_y_ + height > most_rows_) return std::nullopt;
  shelves_.push_back(Shelf{next_shelf_y_, height, width});
  next_shelf_y_ += height;
  return CellPlace{0, shelves_.back().y};
}

}  // namespace hollesmirn::native::ui
