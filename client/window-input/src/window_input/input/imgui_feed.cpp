/*
 * Turns each frame's input into ImGui IO state. feed applies wheel and focus events at once,
 * queues every other event as a change behind those left from earlier frames, then applies changes
 * from the front of pending_ until apply refuses one. That change and all after it wait for the
 * next call. FrameShare, fresh on each call, records which keys and buttons already changed and
 * whether an acting key press was given, and apply decides from it.
 */
#include "window_input/input/imgui_feed.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <variant>

namespace hollesmirn::window_input {
namespace {

constexpr int index_of(Key key) { return static_cast<int>(key); }

// The usual overload-set helper: one visitor for std::visit built from several lambdas.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// ImGui's named keys and the keys standing for them (io.KeysDown is indexed by Key).
constexpr std::array<std::pair<ImGuiKey, Key>, 22> kKeyMap{{
    {ImGuiKey_Tab, Key::Tab},
    {ImGuiKey_LeftArrow, Key::ArrowLeft},
    {ImGuiKey_RightArrow, Key::ArrowRight},
    {ImGuiKey_UpArrow, Key::ArrowUp},
    {ImGuiKey_DownArrow, Key::ArrowDown},
    {ImGuiKey_PageUp, Key::PageUp},
    {ImGuiKey_PageDown, Key::PageDown},
    {ImGuiKey_Home, Key::Home},
    {ImGuiKey_End, Key::End},
    {ImGuiKey_Insert, Key::Insert},
    {ImGuiKey_Delete, Key::Delete},
    {ImGuiKey_Backspace, Key::Backspace},
    {ImGuiKey_Space, Key::Space},
    {ImGuiKey_Enter, Key::Enter},
    {ImGuiKey_Escape, Key::Escape},
    {ImGuiKey_KeyPadEnter, Key::Enter},
    {ImGuiKey_A, Key::A},
    {ImGuiKey_C, Key::C},
    {ImGuiKey_V, Key::V},
    {ImGuiKey_X, Key::X},
    {ImGuiKey_Y, Key::Y},
    {ImGuiKey_Z, Key::Z},
}};

// Relies on A to Z being a contiguous run in Key.
constexpr bool is_letter(Key key) { return key >= Key::A && key <= Key::Z; }

}  // namespace

void install_key_map(ImGuiIO& io) {
  for (const auto& [imgui_key, key] : kKeyMap) io.KeyMap[imgui_key] = index_of(key);
}

// Releases never act; a press acts only when kKeyMap names its key, and a letter press only with
// Ctrl held or when made from a clipboard event. Example: Tab down acts, plain A down does not,
// Ctrl+A down does.
bool ImGuiFeed::KeyChange::acts() const {
  if (!down) return false;
  const auto key = static_cast<Key>(index);
  const bool named = std::any_of(kKeyMap.begin(), kKeyMap.end(),
                                 [key](const auto& entry) { return entry.second == key; });
  // ImGui reads its letter keys only as Ctrl shortcuts (select all, copy, undo ...).
  return named && (!is_letter(key) || modifiers.ctrl || shortcut);
}

// A clipboard event becomes a press marked as shortcut and a plain release of the same key; the
// release is a second change of that key, so it always waits a frame and ImGui sees the press for
// one whole frame.
void ImGuiFeed::queue_shortcut(Key key, const Modifiers& modifiers) {
  pending_.emplace_back(KeyChange{index_of(key), true, modifiers, true});
  pending_.emplace_back(KeyChange{index_of(key), false, modifiers, false});
}

void ImGuiFeed::queue(const InputEvent& event, const Modifiers& frame_modifiers) {
  std::visit(
      Overloaded{
          [&](const KeyEvent& key) {
            // The key keeps its own modifiers, so apply can give ImGui the modifier state as it
            // was when this key changed.
            pending_.emplace_back(KeyChange{index_of(key.key), key.pressed, key.modifiers, false});
          },
          [&](const TextEvent& text) { pending_.emplace_back(Text{text.text}); },
          [&](const CopyEvent&) { queue_shortcut(Key::C, frame_modifiers); },
          [&](const CutEvent&) { queue_shortcut(Key::X, frame_modifiers); },
          // A text field that takes the paste reads the clipboard through the toolkit.
          [&](const PasteEvent&) { queue_shortcut(Key::V, frame_modifiers); },
          [&](const PointerMovedEvent& moved) {
            pending_.emplace_back(PointerMove{moved.position});
          },
          [&](const PointerButtonEvent& button) {
            pending_.emplace_back(
                ButtonChange{static_cast<int>(button.button), button.pressed, button.position});
          },
          [&](const PointerGoneEvent&) {
            // A pointer that left the window is given as -FLT_MAX, ImGui's value for no mouse
            // position.
            pending_.emplace_back(PointerMove{Vec2{-FLT_MAX, -FLT_MAX}});
          },
          // None has an order ImGui could see within a frame.
          [](const WheelEvent&) {},
          [](const WindowFocusedEvent&) {},
          [](const ZoomEvent&) {},
          [](const TouchEvent&) {},
      },
      event);
}

// button_changed has one slot per ImGui mouse button; key_acted tells whether an acting press was
// applied this frame.
struct ImGuiFeed::FrameShare {
  std::array<bool, kKeyCount> key_changed{};
  std::array<bool, 5> button_changed{};
  bool any_button_changed = false;
  bool key_acted = false;
};

bool ImGuiFeed::apply(Change& change, FrameShare& share, ImGuiIO& io) {
  return std::visit(Overloaded{
                        [&](KeyChange& key) {
                          // Refused when this key already changed this frame, or when it is a
                          // second acting press; a non-acting change such as a release still
                          // passes after an acting press.
                          bool& changed = share.key_changed[static_cast<std::size_t>(key.index)];
                          if (changed || (key.acts() && share.key_acted)) return false;
                          changed = true;
                          share.key_acted = share.key_acted || key.acts();
                          io.KeysDown[key.index] = key.down;
                          // Modifiers follow the last key applied, overwriting the frame-wide ones
                          // feed set first.
                          io.KeyCtrl = key.modifiers.ctrl;
                          io.KeyShift = key.modifiers.shift;
                          io.KeyAlt = key.modifiers.alt;
                          if (key.shortcut) {
                            // ImGui's text fields take Ctrl+C/X/V only with Control alone.
                            io.KeyCtrl = true;
                            io.KeyShift = false;
                            io.KeyAlt = false;
                          }
                          return true;
                        },
                        [&](ButtonChange& button) {
                          bool& changed =
                              share.button_changed[static_cast<std::size_t>(button.index)];
                          if (changed) return false;
                          changed = true;
                          share.any_button_changed = true;
                          // The pointer is put where the button changed, so ImGui sees the click
                          // at that place.
                          io.MousePos = ImVec2(button.position.x, button.position.y);
                          io.MouseDown[button.index] = button.down;
                          return true;
                        },
                        [&](PointerMove& move) {
                          // ImGui reads a button's change where the pointer is at the frame's
                          // end: a release followed by a move would be a release elsewhere.
                          if (share.any_button_changed) return false;
                          io.MousePos = ImVec2(move.position.x, move.position.y);
                          return true;
                        },
                        [&](Text& text) {
                          // ImGui inserts a frame's text before it acts on the frame's key.
                          if (share.key_acted) return false;
                          io.AddInputCharactersUTF8(text.text.c_str());
                          return true;
                        },
                    },
                    change);
}

void ImGuiFeed::feed(const FrameInput& input, ImGuiIO& io) {
  // Frame-wide modifiers come first; each key change applied below overwrites them with its own,
  // and Super is always cleared.
  io.KeyCtrl = input.modifiers.ctrl;
  io.KeyShift = input.modifiers.shift;
  io.KeyAlt = input.modifiers.alt;
  io.KeySuper = false;

  for (const InputEvent& event : input.events) {
    if (const auto* wheel = std::get_if<WheelEvent>(&event)) {
      // Line units pass unchanged; point units are divided by kPointsPerWheelLine, so a delta of 3
      // * kPointsPerWheelLine points scrolls 3 lines.
      const float scale = wheel->unit == WheelUnit::Lines ? 1.0F : 1.0F / kPointsPerWheelLine;
      io.MouseWheel += wheel->delta.y * scale;
      io.MouseWheelH += wheel->delta.x * scale;
    } else if (const auto* focus = std::get_if<WindowFocusedEvent>(&event)) {
      io.AddFocusEvent(focus->focused);
    } else {
      queue(event, input.modifiers);
    }
  }

  FrameShare share;
  // Only the front is tried; the first refusal stops the loop so nothing is reordered, and the
  // refused change stays at the front for the next frame.
  while (!pending_.empty() && apply(pending_.front(), share, io)) {
    pending_.pop_front();
  }
}

}  // namespace hollesmirn::window_input
