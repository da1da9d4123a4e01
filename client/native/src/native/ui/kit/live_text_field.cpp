#include "native/ui/kit/live_text_field.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>

#include "native/ui/kit/drawn_items.hpp"
#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/keyboard_navigation.hpp"
#include "native/ui/kit/style.hpp"

namespace hollesmirn::native::ui {
namespace {

struct EditSync {
  const std::string* reload = nullptr;  // the bound value, when the toolkit's copy is stale
  FieldFilter filter = nullptr;
  bool entering = false;  // the field was not active before this frame
};

void replace_buffer(ImGuiInputTextCallbackData& data, std::string_view text) {
  data.DeleteChars(0, data.BufTextLen);
  data.InsertChars(0, text.data(), text.data() + text.size());
}

// Runs on every frame the field is focused, on the toolkit's own copy of the text.
int sync_edit_buffer(ImGuiInputTextCallbackData* data) {
  const auto& sync = *static_cast<const EditSync*>(data->UserData);
  if (sync.reload != nullptr) replace_buffer(*data, *sync.reload);
  if (sync.filter != nullptr) {
    const std::string_view shown(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    const std::string kept = sync.filter(shown);
    if (kept != shown) replace_buffer(*data, kept);
  }
  // Entered by the keyboard, the toolkit selects the whole text, and the next key typed
  // (Space, say) replaces it: the caret goes to the end instead. A click places it itself.
  if (sync.entering && !ImGui::GetIO().MouseClicked[0]) {
    data->CursorPos = data->BufTextLen;
    data->SelectionStart = data->BufTextLen;
    data->SelectionEnd = data->BufTextLen;
  }
  return 0;
}

// While a field is focused its text lives in the toolkit's edit state, which matches the
// bound value after every frame unless someone else changed the value in between.
bool changed_elsewhere(ImGuiID id, const std::string& value) {
  if (ImGui::GetActiveID() != id) return false;
  const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (state == nullptr || !state->TextAIsValid || state->TextA.Data == nullptr) return false;
  return std::string_view(state->TextA.Data) != value;
}

template <typename T>
void wipe(ImVector<T>& buffer) {
  if (buffer.Data != nullptr) std::memset(buffer.Data, 0, sizeof(T) * buffer.Capacity);
  buffer.clear();
}

}  // namespace

bool live_text_field(std::string_view name, std::string& value, float width,
                     const LiveFieldOptions& options) {
  const std::string id_text = "##" + std::string(name);
  const ImGuiID id = ImGui::GetID(id_text.c_str());
  EditSync sync;
  if (changed_elsewhere(id, value)) sync.reload = &value;
  sync.filter = options.filter;
  sync.entering = ImGui::GetActiveID() != id;
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackAlways;
  if (options.masked) flags |= ImGuiInputTextFlags_Password;

  const std::string before = value;
  if (!options.masked) note_shown_text(value);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 6.0f));
  ImGui::PushFont(font(options.look.face, options.look.size));
  ImGui::PushStyleColor(ImGuiCol_Text, options.look.colour);
  ImGui::SetNextItemWidth(width);
  {
    TabStop stop;
    ImGui::InputText(id_text.c_str(), &value, flags, sync_edit_buffer, &sync);
    outline_last_item();
  }
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::PopStyleVar();
  record_last_item(ItemKind::TextField, name);
  return value != before;
}

void forget_text_edits() {
  ImGuiContext& context = *GImGui;
  ImGuiInputTextState& state = context.InputTextState;
  if (state.ID != 0 && context.ActiveId == state.ID) ImGui::ClearActiveID();
  wipe(state.TextW);
  wipe(state.TextA);
  wipe(state.InitialTextA);
  std::memset(&state.Stb, 0, sizeof(state.Stb));
  state.ID = 0;
  state.CurLenW = 0;
  state.CurLenA = 0;
  state.TextAIsValid = false;
}

}  // namespace hollesmirn::native::ui
