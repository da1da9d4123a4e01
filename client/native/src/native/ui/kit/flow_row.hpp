#pragma once
// Items laid out left to right, starting a new line when the next one would pass the right
// edge of the current window's content region.

#include <string_view>

#include "native/ui/kit/widgets.hpp"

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

// A label, and a plain button (true when clicked), placed on the row.
void flow_label(FlowRow& row, std::string_view text, TextLook look);
[[nodiscard]] bool flow_plain_button(FlowRow& row, std::string_view text, TextLook look = {});

}  // namespace hollesmirn::native::ui
