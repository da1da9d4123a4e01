#pragma once
// The main window's arrangement: which one the current phase wants, and the viewport
// commands that bring the window into it.

#include <optional>
#include <vector>

#include "geometry.hpp"
#include "ui_state/ui_phase.hpp"
#include "viewport_commands.hpp"

namespace hollesmirn::native {

// CompactLogin outside a session; in a session AllScreens or ThisScreen by its choice.
[[nodiscard]] core::WindowMode wanted_window_mode(const core::UiPhase& phase);

// The commands for `mode`, in the order they must run. `local_bounds` is the rectangle of
// all local monitors (pixels, passed on as points); AllScreens without it is plain full
// screen.
[[nodiscard]] std::vector<window_input::ViewportCommand> window_arrangement_commands(
    core::WindowMode mode, const std::optional<window_input::Rect>& local_bounds);

}  // namespace hollesmirn::native
