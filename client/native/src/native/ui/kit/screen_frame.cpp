#include "native/ui/kit/screen_frame.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {

void draw_centred_logo(std::optional<LogoHandle> logo, float column_x, float column_width) {
  if (!logo) return;
  const ImVec2 box(72.0f, 72.0f);
  centre_next_item(column_x, column_width, fitted_size(logo->size, box).x);
  image_fitted(logo->texture, logo->size, box);
  space(8.0f);
}

namespace {

float column_side_space(float width) {
  const float available = ImGui::GetContentRegionAvail().x;
  const ImGuiWindow& window = *ImGui::GetCurrentWindow();
  const float bar = window.ScrollbarY ? window.ScrollbarSizes.x : 0.0f;
  // Centred on the width the window has without its bar, as long as the bar clears it.
  const float without_bar = std::max((available + bar - width) * 0.5f, 0.0f);
  if (without_bar + width <= available) return without_bar;
  return std::max((available - width) * 0.5f, 0.0f);
}

}  // namespace

CentredColumn::CentredColumn(float width) : width_(width), side_space_(column_side_space(width)) {
  if (side_space_ > 0.0f) ImGui::Indent(side_space_);
  ImGui::PushItemWidth(width_);
}

CentredColumn::~CentredColumn() {
  ImGui::PopItemWidth();
  if (side_space_ > 0.0f) ImGui::Unindent(side_space_);
}

void let_content_use_bottom_margin() {
  ImGuiWindow& window = *ImGui::GetCurrentWindow();
  // The toolkit sizes the scrolled range from the farthest point the content reached, measured
  // from where the content starts (which moves with the scroll).
  const float start = window.DC.CursorStartPos.y;
  const float room = window.Size.y - 2.0f * window.WindowPadding.y;
  const float reach_to_window_edge = window.Size.y - window.WindowPadding.y;
  if (window.DC.CursorMaxPos.y - start <= reach_to_window_edge) {
    window.DC.CursorMaxPos.y = std::min(window.DC.CursorMaxPos.y, start + room);
    window.DC.IdealMaxPos.y = std::min(window.DC.IdealMaxPos.y, start + room);
  }
}

}  // namespace hollesmirn::native::ui
