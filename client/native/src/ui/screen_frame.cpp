/*
 * A scoped helper that centres a column of the given width inside the current content region.
 */
#include "ui/screen_frame.hpp"

#include <algorithm>

namespace hollesmirn::native::ui {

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
