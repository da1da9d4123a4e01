#pragma once
// Window changes asked for during a frame; the runner carries them out after the frame, in
// the order they were queued.

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "window_input/shared/geometry.hpp"

namespace hollesmirn::window_input {

enum class ImePurpose : std::uint8_t { Normal, Password, Terminal };

namespace viewport_command {
struct Fullscreen {
  bool value;
};
struct Maximized {
  bool value;
};
struct Decorations {
  bool value;
};
struct Resizable {
  bool value;
};
// Both 0 (or not finite): no minimum.
struct MinInnerSize {
  Vec2 size;
};
// Not finite (infinity): no maximum.
struct MaxInnerSize {
  Vec2 size;
};
struct InnerSize {
  Vec2 size;
};
struct OuterPosition {
  Vec2 position;
};
struct ImeAllowed {
  bool value;
};
struct SetImePurpose {
  ImePurpose purpose;
};
struct ImeRect {
  Rect rect;
};
}  // namespace viewport_command

using ViewportCommand = std::variant<
    viewport_command::Fullscreen, viewport_command::Maximized, viewport_command::Decorations,
    viewport_command::Resizable, viewport_command::MinInnerSize, viewport_command::MaxInnerSize,
    viewport_command::InnerSize, viewport_command::OuterPosition, viewport_command::ImeAllowed,
    viewport_command::SetImePurpose, viewport_command::ImeRect>;

class ViewportCommandQueue {
 public:
  void send(ViewportCommand command) { commands_.push_back(std::move(command)); }
  [[nodiscard]] std::vector<ViewportCommand> take() { return std::exchange(commands_, {}); }
  [[nodiscard]] bool empty() const { return commands_.empty(); }

 private:
  std::vector<ViewportCommand> commands_;
};

}  // namespace hollesmirn::window_input
