#pragma once
// Fills Dear ImGui's IO (1.86 input API: KeysDown, MouseDown, MousePos) from the FrameInput.
// A key or button changes state at most once per frame: a release that falls in the same
// frame as its press is delivered one frame later, so a quick tap is never lost.

#include <deque>
#include <optional>
#include <string>

#include <imgui.h>

#include "frame_input.hpp"

namespace hollesmirn::window_input {

// Points ImGui's io.KeyMap at our key indices (io.KeysDown is indexed by Key).
void install_key_map(ImGuiIO& io);

class ImGuiFeed {
 public:
  void feed(const FrameInput& input, ImGuiIO& io);

  // The text of a paste applied in this frame: ImGui's clipboard getter returns it.
  [[nodiscard]] const std::optional<std::string>& paste_text() const { return paste_text_; }
  // Changes waiting for a later frame.
  [[nodiscard]] std::size_t pending_changes() const { return pending_.size(); }

 private:
  enum class Target : std::uint8_t { key, button };
  struct Change {
    Target target;
    int index;
    bool down;
    // A clipboard shortcut made from a copy/cut/paste event: ImGui wants bare Ctrl with it.
    bool shortcut = false;
    std::optional<std::string> paste_text;
  };

  void queue_shortcut(Key key, std::optional<std::string> paste_text);

  std::deque<Change> pending_;
  std::optional<std::string> paste_text_;
};

}  // namespace hollesmirn::window_input
