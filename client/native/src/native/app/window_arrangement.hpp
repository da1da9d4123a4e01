#pragma once
// The main window's arrangement: which one the current phase wants, the viewport commands
// that bring the window into it, and when the window shows it.

#include <optional>
#include <vector>

#include "core/ui_state/ui_phase.hpp"
#include "window_input/shared/geometry.hpp"
#include "window_input/shared/viewport_commands.hpp"
#include "window_input/window_system/viewport_info.hpp"

namespace hollesmirn::native {

// CompactLogin outside a session; in a session AllScreens or ThisScreen by its choice.
[[nodiscard]] core::ui_state::WindowMode wanted_window_mode(const core::ui_state::UiPhase& phase);

// Where the compact window goes when no place of the sign-in window is known.
inline constexpr window_input::Vec2 kCompactPosition{80.0f, 80.0f};
inline constexpr window_input::Vec2 kCompactSize{520.0f, 700.0f};
inline constexpr window_input::Vec2 kCompactMinimum{480.0f, 680.0f};

// Where the compact window goes: the corner of its frame, on a monitor whose work area (none
// when unknown) decides whether the window fits. One that does not is maximised to fit, and
// has no minimum.
struct CompactPlace {
  window_input::Vec2 position = kCompactPosition;
  std::optional<window_input::Vec2> work_area;
};

// The commands for `mode`, in the order they must run. `local_bounds` is the rectangle of
// all local monitors (points); AllScreens without it is plain full screen. A session's window
// has no minimum size: full screen it is its monitor, however small.
[[nodiscard]] std::vector<window_input::ViewportCommand> window_arrangement_commands(
    core::ui_state::WindowMode mode, const std::optional<window_input::Rect>& local_bounds,
    const CompactPlace& compact = {});

// The thickness of the window manager's frame around the window, in points.
struct FrameExtents {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// A session window that left full screen: most of the screen it filled (an even number of
// points each way, as the remote desktop's sizes are), centred on it with its frame, and never
// larger than the screen leaves room for.
struct WindowedPlace {
  window_input::Vec2 inner_size;
  window_input::Vec2 outer_position;
};
[[nodiscard]] WindowedPlace windowed_session_place(const window_input::Rect& screen,
                                                   const FrameExtents& frame);
[[nodiscard]] std::vector<window_input::ViewportCommand> windowed_place_commands(
    const WindowedPlace& place);

// Follows the window through its arrangements, for the places it comes back to: the sign-in
// window's place (where the window system put it, or the user moved it) for the compact window
// after a session, and the screen a full-screen session window filled for the window it
// becomes when the user leaves full screen through the window manager.
class WindowPlaces {
 public:
  // The frame that asks for another arrangement than `from`, with the window as it still is.
  void arranging(core::ui_state::WindowMode from, const window_input::ViewportInfo& viewport);
  // Each frame a session window shows ThisScreen, with its size (none while minimised): its
  // windowed place in the frame it is seen to have left full screen, once. SDL does not clear
  // its full-screen flag when the window manager takes the state away, so the sign is the
  // size: the window had its monitor's size and now has another one, on a monitor of the same
  // size (a new screen resolution resizes a full-screen window too). A maximised window is
  // left as it is.
  [[nodiscard]] std::optional<WindowedPlace> follow_session(
      const window_input::ViewportInfo& viewport,
      const std::optional<window_input::Vec2>& window_size);
  [[nodiscard]] window_input::Vec2 compact_position() const {
    return compact_position_.value_or(kCompactPosition);
  }
  // The compact window's place on the monitor the window is on now.
  [[nodiscard]] CompactPlace compact_place(const window_input::ViewportInfo& viewport) const {
    return {compact_position(), viewport.work_area_size};
  }

 private:
  std::optional<window_input::Vec2> compact_position_;
  FrameExtents frame_;
  std::optional<window_input::Rect> filled_screen_;  // while the session window is full screen
};

// The size the window has once it shows `mode`: the monitor for full screen, all monitors'
// rectangle for AllScreens; none where nothing waits on it (the compact window).
[[nodiscard]] std::optional<window_input::Vec2> arranged_window_size(
    core::ui_state::WindowMode mode, const std::optional<window_input::Rect>& local_bounds,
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
