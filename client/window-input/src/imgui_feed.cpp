/*
 * Turns one frame of window events into ImGui's IO state. Key and mouse-button changes are queued
 * and applied so that each key or button changes at most once per frame. A press and release that
 * arrive in the same frame therefore reach ImGui on successive frames instead of cancelling out.
 * Copy, cut and paste become a synthetic Control+C, X or V press and release, and a paste's text
 * is kept for the frame of the press. install_key_map ties ImGui's navigation and editing keys to
 * the Key indices that feed writes, and feed runs once per frame, carrying any queued changes it
 * could not apply into the next call.
 */
#include "imgui_feed.hpp"

#include <array>
#include <cfloat>
#include <variant>

namespace hollesmirn::window_input {
namespace {

// A Key's enum value is used directly as its slot in io.KeysDown and in key_changed.
constexpr int index_of(Key key) { return static_cast<int>(key); }

// The usual overload set for std::visit: one lambda per event alternative, each listed below.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

void install_key_map(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = index_of(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = index_of(Key::ArrowLeft);
  io.KeyMap[ImGuiKey_RightArrow] = index_of(Key::ArrowRight);
  io.KeyMap[ImGuiKey_UpArrow] = index_of(Key::ArrowUp);
  io.KeyMap[ImGuiKey_DownArrow] = index_of(Key::ArrowDown);
  io.KeyMap[ImGuiKey_PageUp] = index_of(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = index_of(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = index_of(Key::Home);
  io.KeyMap[ImGuiKey_End] = index_of(Key::End);
  io.KeyMap[ImGuiKey_Insert] = index_of(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = index_of(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = index_of(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = index_of(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = index_of(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = index_of(Key::Escape);
  // Keypad Enter reads the same slot as Enter, so both ImGui keys follow one key state.
  io.KeyMap[ImGuiKey_KeyPadEnter] = index_of(Key::Enter);
  io.KeyMap[ImGuiKey_A] = index_of(Key::A);
  io.KeyMap[ImGuiKey_C] = index_of(Key::C);
  io.KeyMap[ImGuiKey_V] = index_of(Key::V);
  io.KeyMap[ImGuiKey_X] = index_of(Key::X);
  io.KeyMap[ImGuiKey_Y] = index_of(Key::Y);
  io.KeyMap[ImGuiKey_Z] = index_of(Key::Z);
}

// The press carries the shortcut flag and any paste text. The release is queued behind it for the
// same key, so feed applies it one frame later, after ImGui has seen the key down.
void ImGuiFeed::queue_shortcut(Key key, std::optional<std::string> paste_text) {
  pending_.push_back(Change{Target::key, index_of(key), true, true, std::move(paste_text)});
  pending_.push_back(Change{Target::key, index_of(key), false, false, std::nullopt});
}

void ImGuiFeed::feed(const FrameInput& input, ImGuiIO& io) {
  // Paste text lives only for the frame in which its shortcut press is applied.
  paste_text_.reset();
  io.KeyCtrl = input.modifiers.ctrl;
  io.KeyShift = input.modifiers.shift;
  io.KeyAlt = input.modifiers.alt;
  // Super is always reported up, whatever input.modifiers holds.
  io.KeySuper = false;

  for (const InputEvent& event : input.events) {
    std::visit(Overloaded{
                   [&](const KeyEvent& key) {
                     // Keys are queued rather than written, so the once-per-frame rule below also
                     // covers them.
                     pending_.push_back(
                         Change{Target::key, index_of(key.key), key.pressed, false, std::nullopt});
                   },
                   [&](const TextEvent& text) { io.AddInputCharactersUTF8(text.text.c_str()); },
                   [&](const CopyEvent&) { queue_shortcut(Key::C, std::nullopt); },
                   [&](const CutEvent&) { queue_shortcut(Key::X, std::nullopt); },
                   [&](const PasteEvent& paste) { queue_shortcut(Key::V, paste.text); },
                   [&](const PointerMovedEvent& moved) {
                     // Moves take effect at once; only button and key states are throttled.
                     io.MousePos = ImVec2(moved.position.x, moved.position.y);
                   },
                   [&](const PointerButtonEvent& button) {
                     // The position is updated immediately, while the button state itself may wait
                     // in the queue for a later frame.
                     io.MousePos = ImVec2(button.position.x, button.position.y);
                     // The button's enum value is its io.MouseDown slot, and button_changed has
                     // one entry for each of ImGui's five mouse buttons.
                     pending_.push_back(Change{Target::button, static_cast<int>(button.button),
                                               button.pressed, false, std::nullopt});
                   },
                   [&](const PointerGoneEvent&) { io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX); },
                   [&](const WheelEvent& wheel) {
                     // Point deltas are turned into lines, and wheel motion from every event in
                     // the frame adds up on both axes.
                     const float scale =
                         wheel.unit == WheelUnit::lines ? 1.0F : 1.0F / kPointsPerWheelLine;
                     io.MouseWheel += wheel.delta.y * scale;
                     io.MouseWheelH += wheel.delta.x * scale;
                   },
                   [&](const WindowFocusedEvent& focus) { io.AddFocusEvent(focus.focused); },
                   [](const ZoomEvent&) {},
                   [](const TouchEvent&) {},
               },
               event);
  }

  // Apply, in order, each change whose key or button has not changed yet in this frame;
  // the rest (and everything queued behind them for the same key) waits.
  std::array<bool, 512> key_changed{};
  // Both arrays start cleared on each call, so every key and button may change once in this frame.
  std::array<bool, 5> button_changed{};
  // Changes held back for a later frame, kept in their original order.
  std::deque<Change> waiting;
  for (Change& change : pending_) {
    bool& changed = change.target == Target::key
                        ? key_changed[static_cast<std::size_t>(change.index)]
                        : button_changed[static_cast<std::size_t>(change.index)];
    // Example: pending holds press A, then release A. The press is applied and marks A, so the
    // release waits here and is applied by the next feed.
    if (changed) {
      waiting.push_back(std::move(change));
      continue;
    }
    // Marking the slot before applying the change also holds back any later change of this key or
    // button in the same pass.
    changed = true;
    if (change.target == Target::key) {
      io.KeysDown[change.index] = change.down;
    } else {
      io.MouseDown[change.index] = change.down;
    }
    // This overrides the modifiers read from input at the top, but only for the frame in which the
    // press is applied.
    if (change.shortcut) {
      // ImGui's text fields take Ctrl+C/X/V only with Control alone.
      io.KeyCtrl = true;
      io.KeyShift = false;
      io.KeyAlt = false;
      if (change.paste_text) {
        // Taken from the change, so the text is handed out once.
        paste_text_ = std::move(change.paste_text);
      }
    }
  }
  // Held-back changes go first into the next frame's queue, ahead of that frame's own events.
  pending_ = std::move(waiting);
}

}  // namespace hollesmirn::window_input
