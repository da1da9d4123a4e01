#include "native/ui/kit/screen_frame.hpp"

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

CentredColumn::CentredColumn(float width)
    : width_(width),
      side_space_(std::max((ImGui::GetContentRegionAvail().x - width) * 0.5f, 0.0f)) {
  if (side_space_ > 0.0f) ImGui::Indent(side_space_);
  ImGui::PushItemWidth(width_);
}

CentredColumn::~CentredColumn() {
  ImGui::PopItemWidth();
  if (side_space_ > 0.0f) ImGui::Unindent(side_space_);
}

}  // namespace hollesmirn::native::ui
