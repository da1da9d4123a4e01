/*
 * Turns a RunnerError into one line of text: a fixed phrase chosen by its kind, then ": " and the
 * detail when the detail is not empty.
 */
#include "native_runner.hpp"

namespace hollesmirn::window_input {

std::string RunnerError::to_string() const {
  std::string_view prefix;
  switch (kind) {
    case RunnerErrorKind::no_display:
      prefix = "no X11 or Wayland display";
      break;
    case RunnerErrorKind::video_init:
      prefix = "window system unavailable";
      break;
    case RunnerErrorKind::window_creation:
      prefix = "window creation failed";
      break;
    case RunnerErrorKind::gpu_context:
      prefix = "OpenGL ES 3 context unavailable";
      break;
    case RunnerErrorKind::renderer:
      prefix = "renderer failed to start";
      break;
  }
  // Example: kind renderer with detail "no shaders" gives "renderer failed to start: no shaders";
  // an empty detail leaves the phrase alone.
  std::string text(prefix);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace hollesmirn::window_input
