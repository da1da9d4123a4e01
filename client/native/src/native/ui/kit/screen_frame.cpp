#include "native/ui/kit/screen_frame.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <numeric>
#include <string>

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

namespace {

// The compact window's height, in which a screen has its full margin.
constexpr float kCompactHeight = 700.0f;
constexpr float kFullMargin = 48.0f;
constexpr float kLeastMargin = 16.0f;

// No height was measured yet.
constexpr float kNotMeasured = -1.0f;

}  // namespace

float screen_margin(float window_height) {
  const float shorter_by = std::max(kCompactHeight - window_height, 0.0f);
  return std::max(kFullMargin - shorter_by, kLeastMargin);
}

float content_room() {
  const ImGuiWindow& window = *ImGui::GetCurrentWindow();
  return window.Size.y - 2.0f * window.WindowPadding.y;
}

TightFit::TightFit(std::string_view name, std::span<const float> savings)
    : savings_(savings),
      key_(ImGui::GetID(("##tight:" + std::string(name)).c_str())),
      top_(ImGui::GetCursorPosY()) {
  const float whole = ImGui::GetStateStorage()->GetFloat(key_, kNotMeasured);
  if (whole == kNotMeasured) return;
  float height = whole;
  const float room = content_room();
  while (height > room && steps_ < savings_.size()) {
    height -= savings_[steps_];
    ++steps_;
  }
}

void TightFit::measure() {
  const float saved = std::accumulate(savings_.begin(),
                                      savings_.begin() + static_cast<std::ptrdiff_t>(steps_), 0.0f);
  ImGui::GetStateStorage()->SetFloat(key_, ImGui::GetCursorPosY() - top_ + saved);
}

}  // namespace hollesmirn::native::ui
