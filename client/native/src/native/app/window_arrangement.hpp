#pragma once
// The main window's arrangement: which one the current phase wants, the viewport commands
// that bring the window into it, and when the window shows it.

#include <optional>
#include <vector>

#include "core/ui_state/ui_phase.hpp"
#include "window_input/window_system/geometry.hpp"
#include "window_input/window_system/viewport_commands.hpp"

namespace hollesmirn::native {

// CompactLogin outside a session; in a session AllScreens or ThisScreen by its choice.
[[nodiscard]] core::WindowMode wanted_window_mode(const core::UiPhase& phase);

// The commands for `mode`, in the order they must run. `local_bounds` is the rectangle of
// all local monitors (pixels, passed on as points); AllScreens without it is plain full
// screen.
[[nodiscard]] std::vector<window_input::ViewportCommand> window_arrangement_commands(
    core::WindowMode mode, const std::optional<window_input::Rect>& local_bounds);

// The size the window has once it shows `mode`: the monitor for full screen, all monitors'
// rectangle for AllScreens; none where nothing waits on it (the compact window).
[[nodiscard]] std::optional<window_input::Vec2> arranged_window_size(
    core::WindowMode mode, const std::optional<window_input::Rect>& local_bounds,
    const std::optional<window_input::Vec2>& monitor_size);

// Whether the window shows the arrangement last asked for. The window system applies it
// frames later (a Wayland compositor after its configure round trip) and may refuse it, so
// it counts as shown once the window has the arranged size, or a while after it was asked.
class ArrangementWatch {
 public:
  static constexpr double kLongestWaitSeconds = 1.0;

  // `now`: seconds on the toolkit's input clock.
  void asked(std::optional<window_input::Vec2> arranged_size, double now);
  // `window_size`: the window's size this frame, none while minimised.
  [[nodiscard]] bool shown(const std::optional<window_input::Vec2>& window_size, double now);

 private:
  std::optional<window_input::Vec2> arranged_size_;
  std::optional<double> asked_at_;  // none once shown
};

}  // namespace hollesmirn::native
