/*
 * Holds the C callbacks ImGui calls for the clipboard, for the input-method position and for
 * cursor shapes. The clipboard callbacks reach the frame loop's ToolkitBridge through ImGui's
 * clipboard user data. The input-method callback has no user data, so its last position is kept in
 * a file-level variable that the frame loop reads after Render and clears when it ends.
 */
#include "window_input/loop/toolkit_callbacks.hpp"

namespace hollesmirn::window_input {
namespace {

// Empty until ImGui reports a text cursor position, and empty again after
// forget_toolkit_ime_position.
std::optional<Vec2> g_ime_position;

}  // namespace

// ImGui asks only when one of its text fields takes a paste.
const char* toolkit_get_clipboard(void* user_data) {
  auto* bridge = static_cast<ToolkitBridge*>(user_data);
  // Kept in the bridge, so the returned pointer stays valid until the next paste; when the
  // clipboard gives nothing, ImGui gets empty text.
  bridge->read_text = bridge->clipboard->get().value_or(std::string());
  return bridge->read_text.c_str();
}

void toolkit_set_clipboard(void* user_data, const char* text) {
  auto* bridge = static_cast<ToolkitBridge*>(user_data);
  // Outside a frame the output pointer is null, and the copied text is dropped.
  if (bridge->output != nullptr && text != nullptr) {
    bridge->output->copied_text = text;
  }
}

// ImGui calls this only when the text cursor moved.
void toolkit_ime_position(int x, int y) {
  g_ime_position = Vec2{static_cast<float>(x), static_cast<float>(y)};
}

std::optional<Vec2> last_toolkit_ime_position() { return g_ime_position; }

void forget_toolkit_ime_position() { g_ime_position.reset(); }

CursorShape cursor_from_imgui(ImGuiMouseCursor cursor) {
  switch (cursor) {
    case ImGuiMouseCursor_None:
      return CursorShape::None;
    case ImGuiMouseCursor_TextInput:
      return CursorShape::Text;
    case ImGuiMouseCursor_ResizeAll:
      return CursorShape::AllScroll;
    case ImGuiMouseCursor_ResizeNS:
      return CursorShape::ResizeVertical;
    case ImGuiMouseCursor_ResizeEW:
      return CursorShape::ResizeHorizontal;
    case ImGuiMouseCursor_ResizeNESW:
      return CursorShape::ResizeNeSw;
    case ImGuiMouseCursor_ResizeNWSE:
      return CursorShape::ResizeNwSe;
    case ImGuiMouseCursor_Hand:
      return CursorShape::PointingHand;
    case ImGuiMouseCursor_NotAllowed:
      return CursorShape::NotAllowed;
    default:
      // Arrow and any cursor not listed here become the default shape.
      return CursorShape::DefaultCursor;
  }
}

}  // namespace hollesmirn::window_input
