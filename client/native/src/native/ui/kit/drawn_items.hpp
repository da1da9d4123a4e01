#pragma once
// A record of what the widgets of ui/kit/widgets.hpp drew in a frame, with where and how. Nothing
// is recorded unless a recorder is alive, so the program pays one pointer test per widget;
// the headless screen tests use it to find texts and to aim clicks and typing.

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "native/ui/kit/fonts.hpp"

namespace hollesmirn::native::ui {

enum class ItemKind { Text, Button, Link, TextField, CheckBox, Combo, Image, Spinner };

struct DrawnItem {
  ItemKind kind = ItemKind::Text;
  std::string label;  // the text shown, or the label of a field, box or choice
  ImVec2 min;         // screen rectangle of the item
  ImVec2 max;
  ImU32 colour = 0;
  float size = 0.0f;  // of the font drawn
  FontFace face = FontFace::Regular;
  bool enabled = true;
  // Interactive items: the border for their state (at rest, hovered or pressed).
  ImU32 border = 0;
  float border_width = 0.0f;
};

// One recorder may be alive at a time (UI thread only).
class DrawnItemRecorder {
 public:
  DrawnItemRecorder();
  ~DrawnItemRecorder();
  DrawnItemRecorder(const DrawnItemRecorder&) = delete;
  DrawnItemRecorder& operator=(const DrawnItemRecorder&) = delete;

  const std::vector<DrawnItem>& items() const { return items_; }
  void clear() { items_.clear(); }

  // Called by the widgets: records into the live recorder, if any.
  static void record(DrawnItem item);

 private:
  std::vector<DrawnItem> items_;
};

// Records the last item the toolkit laid out under `kind` and `label`.
void record_last_item(ItemKind kind, std::string_view label, ImU32 colour = 0, float size = 0.0f,
                      FontFace face = FontFace::Regular);

}  // namespace hollesmirn::native::ui
