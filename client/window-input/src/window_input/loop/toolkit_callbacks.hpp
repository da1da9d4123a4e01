#pragma once
// What Dear ImGui calls back into during a frame: its clipboard and input-method hooks, and
// the mouse cursor it asks for. UI thread only.

#include <imgui.h>

#include <optional>
#include <string>

#include "window_input/shared/clipboard.hpp"
#include "window_input/shared/geometry.hpp"
#include "window_input/shared/platform_output.hpp"

namespace hollesmirn::window_input {

// What ImGui's clipboard and input-method callbacks reach.
struct ToolkitBridge {
  DesktopClipboard* clipboard = nullptr;
  PlatformOutput* output = nullptr;
  std::string read_text;
};

// ImGui's GetClipboardTextFn and SetClipboardTextFn; user data is a ToolkitBridge.
const char* toolkit_get_clipboard(void* user_data);
void toolkit_set_clipboard(void* user_data, const char* text);

// ImGui's ImeSetInputScreenPosFn (it has no user data).
void toolkit_ime_position(int x, int y);
// Where ImGui last put the text cursor; none before it did and after a forget.
[[nodiscard]] std::optional<Vec2> last_toolkit_ime_position();
void forget_toolkit_ime_position();

[[nodiscard]] CursorShape cursor_from_imgui(ImGuiMouseCursor cursor);

}  // namespace hollesmirn::window_input
