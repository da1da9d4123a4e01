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

// The window bound to `v1_features_open`. When this frame closes it (its "Close" button, its
// own close control, or Escape), the check box's value is written to the settings file and the
// caret goes back to the screen under it. Escape closes it when it has the keyboard, and, where
// `escape_reaches_it` (outside a session, where no remote desktop takes the keys), also while
// the screen under it has the keyboard.
void draw_v1_features_window(bool& v1_features_open, bool& suppress_v1_features_on_startup,
                             bool escape_reaches_it);

void draw_v1_features_panel(bool& suppress_v1_features_on_startup, bool& close_requested);
// The table, `height` high (negative: the room left less that much; its rows scroll).
void draw_v1_features_grid(float height);
void draw_v1_features_buttons(bool& suppress_v1_features_on_startup, bool& close_requested);

}  // namespace hollesmirn::native::ui
