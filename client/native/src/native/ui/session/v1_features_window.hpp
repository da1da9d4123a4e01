#pragma once
// The V1 features window: the fixed table of what this client line offers, shown at start
// unless the user asked not to see it again.

#include <array>
#include <string_view>

namespace hollesmirn::native::ui {

struct V1FeatureRow {
  std::string_view feature;
  std::string_view state;
  std::string_view contract;
};

extern const std::array<V1FeatureRow, 17> kV1FeatureRows;

// The window bound to `v1_features_open`. When this frame closes it (its "Close" button or
// its own close control), the check box's value is written to the settings file.
void draw_v1_features_window(bool& v1_features_open, bool& suppress_v1_features_on_startup);

void draw_v1_features_panel(bool& suppress_v1_features_on_startup, bool& close_requested);
// The table, `height` high (negative: the room left less that much; its rows scroll).
void draw_v1_features_grid(float height);
void draw_v1_features_buttons(bool& suppress_v1_features_on_startup, bool& close_requested);

}  // namespace hollesmirn::native::ui
