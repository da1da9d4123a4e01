#pragma once
// Items laid out left to right, starting a new line when the next one would pass the right
// edge of the current window's content region.

namespace hollesmirn::native::ui {

class FlowRow {
 public:
  FlowRow();
  // Call before each item with the width the item will take.
  void place(float item_width);

 private:
  float right_edge_;
  bool first_ = true;
};

}  // namespace hollesmirn::native::ui
