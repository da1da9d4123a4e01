/*
 * Draws the screens' widgets with the toolkit's immediate-mode calls. Each widget takes a TextLook
 * whose font and colour are pushed for the widget's life, passes its text through drawable_text,
 * notes shown text and records itself with record_last_item or DrawnItemRecorder right after it is
 * drawn, while it is still the toolkit's last item. Interactive controls are drawn inside a
 * TabStop so that Tab reaches them, and are outlined on hover or press. The spinner raises a flag
 * that take_moving_items reads and clears.
 */
#include "native/ui/kit/widgets.hpp"

// Sections: layout and text; buttons and links; fields and choices; images and the spinner.

#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "native/ui/kit/drawable_text.hpp"
#include "native/ui/kit/drawn_items.hpp"
#include "native/ui/kit/keyboard_navigation.hpp"
#include "native/ui/kit/live_text_field.hpp"
#include "native/ui/kit/style.hpp"

namespace hollesmirn::native::ui {
namespace {

// Sets font and text colour for one widget; restores them when it goes.
class LookScope {
 public:
  // Pushes the font, then the colour; the destructor pops them in reverse. Because the scope is
  // not copyable, each push has exactly one pop.
  explicit LookScope(const TextLook& look) {
    ImGui::PushFont(font(look.face, look.size));
    ImGui::PushStyleColor(ImGuiCol_Text, look.colour);
  }
  ~LookScope() {
    ImGui::PopStyleColor();
    ImGui::PopFont();
  }
  LookScope(const LookScope&) = delete;
  LookScope& operator=(const LookScope&) = delete;
};

// A pointer range for the toolkit's text calls, so the text needs no terminating NUL.
const char* begin(std::string_view text) { return text.data(); }
const char* end(std::string_view text) { return text.data() + text.size(); }

// The toolkit wants NUL-terminated labels.
std::string widget_id(std::string_view text) { return std::string(drawable_text(text)); }

}  // namespace

// ---- layout and text ----------------------------------------------------------------------------

void space(float points) {
  // Example: 8 points with the 3-point spacing from apply_style gives a 5-point dummy plus 3 of
  // spacing. When `points` is below the spacing, the dummy has zero height and the gap is the
  // spacing alone.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // The toolkit puts its item spacing after the gap as well; count it in.
  ImGui::Dummy(ImVec2(0.0f, std::max(points - spacing, 0.0f)));
}

void centre_next_item(float column_x, float column_width, float item_width) {
  // Example: a column at 100 that is 300 wide and an item 72 wide give x = 100 + 114 = 214. An
  // item wider than the column starts at column_x.
  ImGui::SetCursorPosX(column_x + std::max((column_width - item_width) * 0.5f, 0.0f));
}

ImVec2 text_size(std::string_view text, TextLook look) {
  text = drawable_text(text);
  ImFont* chosen = font(look.face, look.size);
  // Measured in the look's own font at its own size, without wrapping, on the same drawable text
  // that label draws, so the measured size matches what is drawn.
  return chosen->CalcTextSizeA(chosen->FontSize, FLT_MAX, 0.0f, begin(text), end(text));
}

void label(std::string_view text, TextLook look, std::optional<float> wrap_width) {
  text = drawable_text(text);
  note_shown_text(text);
  LookScope scope(look);
  // The wrap position is the cursor x plus the width, in window coordinates; it is popped only
  // when it was pushed.
  if (wrap_width) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + *wrap_width);
  ImGui::TextUnformatted(begin(text), end(text));
  if (wrap_width) ImGui::PopTextWrapPos();
  record_last_item(ItemKind::Text, text, look.colour, look.size, look.face);
}

void centred_label(std::string_view text, TextLook look, float column_width) {
  // Example: a column of 300 and a text 200 wide give an offset of 50 and a wrap width of 250, so
  // text that fits the column does not wrap.
  const float offset = std::max((column_width - text_size(text, look).x) * 0.5f, 0.0f);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + offset);
  label(text, look, column_width - offset);
}

// ---- buttons and links --------------------------------------------------------------------------

bool primary_button(std::string_view text, TextLook look, ImVec2 min_size, bool enabled) {
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec2 content = text_size(text, look);
  // Each side is the larger of the minimum and the text plus FramePadding on both sides.
  const ImVec2 size(std::max(min_size.x, content.x + 2 * padding.x),
                    std::max(min_size.y, content.y + 2 * padding.y));
  note_shown_text(text);
  ImGui::PushStyleColor(ImGuiCol_Button, colours::brand);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colours::accent);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, colours::brand);
  ImGui::BeginDisabled(!enabled);
  bool clicked = false;
  {
    LookScope scope(look);
    TabStop stop;
    // The text is also the toolkit's ID, so two buttons with the same text in one ID scope share
    // an ID. The button must be drawn before `stop` ends, because TabStop's destructor records the
    // last item's ID.
    clicked = ImGui::Button(widget_id(text).c_str(), size);
    outline_last_item();
  }
  // Recorded while still disabled, after the button; nothing drawn since, so the button is still
  // the last item.
  record_last_item(ItemKind::Button, text, look.colour, look.size, look.face);
  ImGui::EndDisabled();
  // Pops the three button colours pushed above.
  ImGui::PopStyleColor(3);
  return clicked;
}

bool plain_button(std::string_view text, TextLook look) {
  note_shown_text(text);
  bool clicked = false;
  {
    LookScope scope(look);
    TabStop stop;
    clicked = ImGui::Button(widget_id(text).c_str());
    outline_last_item();
  }
  record_last_item(ItemKind::Button, text, look.colour, look.size, look.face);
  return clicked;
}

bool selectable_text(std::size_t index, std::string_view text, bool selected, TextLook look) {
  text = drawable_text(text);
  // Every row uses the same "##selectable" label; the index pushed here gives each row its own ID.
  ImGui::PushID(static_cast<int>(index));
  const ImVec2 origin = ImGui::GetCursorPos();
  // Zero width fills the available width; the height is the text's own. The selectable is drawn
  // first, and the text is then drawn over it from the saved origin.
  const bool clicked =
      ImGui::Selectable("##selectable", selected, 0, ImVec2(0.0f, text_size(text, look).y));
  // Recorded before the text is drawn, while the selectable is still the last item.
  record_last_item(ItemKind::Button, text, look.colour, look.size, look.face);
  const ImVec2 after = ImGui::GetCursorPos();
  ImGui::SetCursorPos(origin);
  note_shown_text(text);
  {
    LookScope scope(look);
    ImGui::TextUnformatted(begin(text), end(text));
  }
  // Restores the cursor to where the selectable left it, so layout continues below the row rather
  // than after the overlaid text.
  ImGui::SetCursorPos(after);
  ImGui::PopID();
  return clicked;
}

bool link(std::string_view text, TextLook look) {
  text = drawable_text(text);
  note_shown_text(text);
  // A clickable area the size of the text, drawn over it: a plain text could not take the
  // keyboard focus.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  bool clicked = false;
  {
    TabStop stop;
    clicked = ImGui::InvisibleButton(widget_id(text).c_str(), text_size(text, look));
  }
  // An invisible button shows no focus frame of its own, so the keyboard-focus frame is drawn
  // here.
  show_keyboard_focus_of_last_item();
  ImFont* chosen = font(look.face, look.size);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Drawn through the draw list, which adds no layout item, so the button stays the last item for
  // the hover test and rectangle below.
  painter.AddText(chosen, chosen->FontSize, at, look.colour, begin(text), end(text));
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // A one-point underline along the bottom edge of the button's rectangle, shown only while
    // hovered.
    painter.AddLine(ImVec2(min.x, max.y), max, look.colour, 1.0f);
  }
  record_last_item(ItemKind::Link, text, look.colour, look.size, look.face);
  return clicked;
}

// ---- fields and choices -------------------------------------------------------------------------

bool text_field(std::string_view name, std::string& value, float width, bool masked) {
  // A masked or plain field with the default look and no filter.
  return live_text_field(name, value, width, LiveFieldOptions{.masked = masked});
}

bool check_box(std::string_view text, bool& value) {
  note_shown_text(text);
  bool toggled = false;
  {
    LookScope scope(TextLook{});
    TabStop stop;
    toggled = ImGui::Checkbox(widget_id(text).c_str(), &value);
    // Only the box has a frame; the label beside it has none.
    const float box = ImGui::GetFrameHeight();
    const ImVec2 box_min = ImGui::GetItemRectMin();
    // The box is a square one frame height on a side from the item's top-left, so the outline
    // leaves out the label beside it.
    outline_last_item(ImVec2(box_min.x + box, box_min.y + box));
  }
  record_last_item(ItemKind::CheckBox, text, colours::ink, kBodyTextSize);
  return toggled;
}

bool choice_box(std::string_view name, std::span<const std::string_view> choices,
                std::size_t& selected, float width) {
  // With no choices nothing is drawn and `selected` is left as it was.
  if (choices.empty()) return false;
  // Clamped and written back to the caller: 5 with three choices becomes 2.
  selected = std::min(selected, choices.size() - 1);
  const std::string id = "##" + std::string(name);
  const std::string face(choices[selected]);
  for (std::string_view choice : choices) note_shown_text(choice);
  bool picked = false;
  // Lives to the end of the function, so the pop-up's rows use the same look.
  LookScope scope(TextLook{});
  // Once open, the toolkit's last item is the pop-up: take the face's place beforehand.
  const ImVec2 face_min = ImGui::GetCursorScreenPos();
  const ImVec2 face_max(face_min.x + width, face_min.y + ImGui::GetFrameHeight());
  ImGui::SetNextItemWidth(width);
  bool open = false;
  {
    TabStop stop;
    open = ImGui::BeginCombo(id.c_str(), face.c_str());
  }
  // Once open, the last item is the pop-up: the open face keeps the toolkit's own look.
  WidgetStroke border{colours::brand, 2.0f};
  if (!open) {
    border = last_item_border();
    outline_last_item();
  }
  DrawnItem box;
  box.kind = ItemKind::Combo;
  box.label = std::string(name);
  box.min = face_min;
  box.max = face_max;
  box.border = border.colour;
  box.border_width = border.width;
  // The face's rectangle is recorded twice, first as the combo with its border and then as the
  // text it shows; `box` is moved into the second record.
  DrawnItemRecorder::record(box);
  // The face is what the user reads; record it as a text of its own.
  box.kind = ItemKind::Text;
  box.label = face;
  box.colour = colours::ink;
  box.size = kBodyTextSize;
  DrawnItemRecorder::record(std::move(box));
  if (open) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
      const std::string choice(choices[i]);
      // A click on a row selects its index and reports a pick; the pop-up's rows are recorded as
      // buttons.
      if (ImGui::Selectable(choice.c_str(), i == selected)) {
        selected = i;
        picked = true;
      }
      record_last_item(ItemKind::Button, choice, colours::ink, kBodyTextSize);
    }
    // Only when BeginCombo returned true, as the toolkit requires.
    ImGui::EndCombo();
  }
  return picked;
}

// ---- images and the spinner ---------------------------------------------------------------------

ImVec2 fitted_size(ImVec2 image_size, ImVec2 box) {
  // An empty or negative image size gives a zero size.
  if (image_size.x <= 0.0f || image_size.y <= 0.0f) return ImVec2(0.0f, 0.0f);
  // The scale of the tighter side: an image of 144 × 72 in a box of 72 × 72 scales by 0.5 to 72 ×
  // 36. A smaller image is scaled up.
  const float scale = std::min(box.x / image_size.x, box.y / image_size.y);
  return ImVec2(image_size.x * scale, image_size.y * scale);
}

void image_fitted(ImTextureID texture, ImVec2 image_size, ImVec2 box) {
  ImGui::Image(texture, fitted_size(image_size, box));
  record_last_item(ItemKind::Image, "");
}

namespace {
// Set by each spinner drawn and cleared by take_moving_items, which tells its caller whether
// anything moving was drawn since the last call.
bool moving_item_drawn = false;  // UI thread only
}  // namespace

bool take_moving_items() { return std::exchange(moving_item_drawn, false); }

void busy_spinner(float radius) {
  moving_item_drawn = true;
  // A quarter of the radius, at least 2: a radius of 12 gives 3, and a radius of 4 gives 2.
  const float thickness = std::max(radius * 0.25f, 2.0f);
  const ImVec2 size(radius * 2.0f, radius * 2.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Reserves the 2r square in the layout; the arc itself goes onto the draw list and adds no item.
  ImGui::Dummy(size);
  record_last_item(ItemKind::Spinner, "");
  const ImVec2 centre(origin.x + radius, origin.y + radius);
  // The start angle turns at 6 radians a second; the arc spans three quarters of a turn.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  constexpr float kSweep = std::numbers::pi_v<float> * 1.5f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The arc's radius is inset by half the stroke, so the stroke stays inside the reserved square.
  // It is drawn with 24 segments in the current text colour.
  draw->PathArcTo(centre, radius - thickness * 0.5f, start, start + kSweep, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, thickness);
}

}  // namespace hollesmirn::native::ui
