/*
 * Records items through one file-level pointer to the live recorder: the constructor sets it, the
 * destructor clears it, and both record functions drop items while it is null. record_last_item
 * reads the rectangle, the disabled flag and, for buttons, fields and check boxes, the border of
 * the item the toolkit laid out last, so it must run right after that widget's call.
 */
#include "native/ui/kit/drawn_items.hpp"

#include <imgui_internal.h>

#include <cassert>

#include "native/ui/kit/style.hpp"

namespace hollesmirn::native::ui {
namespace {

DrawnItemRecorder* live_recorder = nullptr;

}  // namespace

DrawnItemRecorder::DrawnItemRecorder() {
  // The destructor nulls the pointer outright, so a second live recorder would end recording for
  // both.
  assert(live_recorder == nullptr);
  live_recorder = this;
}

DrawnItemRecorder::~DrawnItemRecorder() { live_recorder = nullptr; }

void DrawnItemRecorder::record(DrawnItem item) {
  if (live_recorder != nullptr) live_recorder->items_.push_back(std::move(item));
}

void record_last_item(ItemKind kind, std::string_view label, ImU32 colour, float size,
                      FontFace face) {
  if (live_recorder == nullptr) return;
  DrawnItem item;
  item.kind = kind;
  item.label = std::string(label);
  item.min = ImGui::GetItemRectMin();
  item.max = ImGui::GetItemRectMax();
  item.colour = colour;
  // The size of the font actually drawn, which differs when none is loaded at `size`.
  item.size = size > 0.0f ? font(face, size)->FontSize : size;
  item.face = face;
  // The widget just drawn set these last-item flags; a disabled scope marks the item disabled.
  item.enabled = (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
  if (kind == ItemKind::Button || kind == ItemKind::TextField || kind == ItemKind::CheckBox) {
    const WidgetStroke border = last_item_border();
    item.border = border.colour;
    item.border_width = border.width;
  }
  DrawnItemRecorder::record(std::move(item));
}

}  // namespace hollesmirn::native::ui
