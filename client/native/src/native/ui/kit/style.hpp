#pragma once
// The toolkit style: its light theme with the product's colours, applied every frame, and the
// borders of interactive widgets, which the toolkit draws in one colour for every state.

#include <imgui.h>

namespace hollesmirn::native::ui {

void apply_style();

struct WidgetStroke {
  ImU32 colour = 0;
  float width = 0.0f;
};

// The border the last item should have: brand 2.0 while pressed, accent 1.5 while hovered,
// hairline 1.5 at rest.
[[nodiscard]] WidgetStroke last_item_border();

// Draws the pressed or hovered border over the last item's frame (`frame_max` when the frame
// is not the whole item, as for a check box); at rest the toolkit's own border is the right one.
void outline_last_item();
void outline_last_item(ImVec2 frame_max);

}  // namespace hollesmirn::native::ui
