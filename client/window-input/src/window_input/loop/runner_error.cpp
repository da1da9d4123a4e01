/*
 * Turns a RunnerError into one line: the kind picks a fixed prefix and a non-empty detail follows
 * after ": ". For example, WindowCreation with an empty detail gives just "window creation
 * failed".
 */
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::window_input {

std::string RunnerError::to_string() const {
  std::string_view prefix;
  switch (kind) {
    case RunnerErrorKind::NoDisplay:
      prefix = "no X11 or Wayland display";
      break;
    case RunnerErrorKind::VideoInit:
      prefix = "window system unavailable";
      break;
    case RunnerErrorKind::WindowCreation:
      prefix = "window creation failed";
      break;
    case RunnerErrorKind::GpuContext:
      prefix = "OpenGL ES 3 context unavailable";
      break;
    case RunnerErrorKind::Renderer:
      prefix = "renderer failed to start";
      break;
  }
  std::string text(prefix);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace hollesmirn::window_input
