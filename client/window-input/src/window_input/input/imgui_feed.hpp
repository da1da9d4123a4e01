#pragma once
// Fills Dear ImGui's IO (1.86 input API: KeysDown, MouseDown, MousePos) from the FrameInput.
// ImGui reads input as state once per frame, and its text fields take typed text before keys
// and act on one key press per frame. So events are handed over in their order, and a frame
// ends its share at the first event it could not show faithfully: a second change of the same
// key or button, a pointer move after a button change, a second key press that ImGui acts on, or
// text after such a press. The rest waits for the next frame, so a quick tap, a click followed at
// once by a move, or a burst of typing is never lost or reordered.

#include <deque>
#include <optional>
#include <string>
#include <variant>

#include <imgui.h>

#include "window_input/shared/frame_input.hpp"

namespace hollesmirn::window_input {

// Points ImGui's io.KeyMap at our key indices (io.KeysDown is indexed by Key).
void install_key_map(ImGuiIO& io);

class ImGuiFeed {
 public:
  void feed(const FrameInput& input, ImGuiIO& io);

  // Changes waiting for a later frame.
  [[nodiscard]] std::size_t pending_changes() const { return pending_.size(); }

 private:
  struct KeyChange {
    int index;
    bool down;
    Modifiers modifiers;
    // A clipboard shortcut made from a copy/cut/paste event: ImGui wants bare Ctrl with it.
    bool shortcut = false;
    // Whether ImGui acts on it: a press of a key it names (letters only as Ctrl shortcuts).
    [[nodiscard]] bool acts() const;
  };
  struct ButtonChange {
    int index;
    bool down;
    Vec2 position;
  };
  struct PointerMove {
    Vec2 position;
  };
  struct Text {
    std::string text;
  };
  using Change = std::variant<KeyChange, ButtonChange, PointerMove, Text>;

  // What this frame has handed over so far.
  struct FrameShare;

  void queue(const InputEvent& event, const Modifiers& frame_modifiers);
  void queue_shortcut(Key key, const Modifiers& modifiers);
  // Applies the change, or returns false when it must wait for the next frame.
  bool apply(Change& change, FrameShare& share, ImGuiIO& io);

  std::deque<Change> pending_;
};

}  // namespace hollesmirn::window_input
