#include "native/app/window_arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "window_input/shared/work_area_fit.hpp"

namespace hollesmirn::native {

namespace command = window_input::viewport_command;
using window_input::Vec2;

core::ui_state::WindowMode wanted_window_mode(const core::ui_state::UiPhase& phase) {
  if (const auto* session = phase.get_if<core::ui_state::UiPhase::Session>()) {
    return session->all_screens ? core::ui_state::WindowMode::AllScreens
                                : core::ui_state::WindowMode::ThisScreen;
  }
  return core::ui_state::WindowMode::CompactLogin;
}

std::vector<window_input::ViewportCommand> window_arrangement_commands(
    core::ui_state::WindowMode mode, const std::optional<window_input::Rect>& local_bounds,
    const CompactPlace& compact) {
  constexpr float kUnbounded = std::numeric_limits<float>::infinity();
  // Before the window takes its session size: a minimum would keep it taller than a short
  // monitor.
  const command::MinInnerSize no_minimum{Vec2{0.0f, 0.0f}};
  // Full screen over a maximised window: leaving it, a Wayland compositor goes straight back
  // to maximised, a step the frame library gets wrong by its title bar's height (and the
  // compositor then ends the connection). Over a plain window the step out is a plain one.
  const command::Maximized not_maximized{false};
  switch (mode) {
    case core::ui_state::WindowMode::CompactLogin:
      if (compact.work_area && !window_input::fits_work_area(kCompactSize, *compact.work_area)) {
        return {command::Fullscreen{false},
                command::Decorations{true},
                command::Resizable{true},
                no_minimum,
                command::MaxInnerSize{Vec2{kUnbounded, kUnbounded}},
                command::Maximized{true}};
      }
      return {command::Fullscreen{false},
              command::Maximized{false},
              command::Decorations{true},
              command::Resizable{true},
              command::MinInnerSize{kCompactMinimum},
              command::MaxInnerSize{Vec2{kUnbounded, kUnbounded}},
              command::InnerSize{kCompactSize},
              command::OuterPosition{compact.position}};
    case core::ui_state::WindowMode::ThisScreen:
      return {command::Decorations{true}, command::Resizable{true}, no_minimum, not_maximized,
              command::Fullscreen{true}};
    case core::ui_state::WindowMode::AllScreens:
      if (!local_bounds) return {no_minimum, not_maximized, command::Fullscreen{true}};
      return {command::Fullscreen{false},
              command::Maximized{false},
              command::Decorations{false},
              command::Resizable{false},
              no_minimum,
              command::OuterPosition{local_bounds->min},
              command::InnerSize{Vec2{local_bounds->width(), local_bounds->height()}}};
  }
  return {};
}

std::optional<Vec2> arranged_window_size(core::ui_state::WindowMode mode,
                                         const std::optional<window_input::Rect>& local_bounds,
                                         const std::optional<Vec2>& monitor_size) {
  switch (mode) {
    case core::ui_state::WindowMode::CompactLogin:
      return std::nullopt;
    case core::ui_state::WindowMode::ThisScreen:
      return monitor_size;
    case core::ui_state::WindowMode::AllScreens:
      if (local_bounds) return Vec2{local_bounds->width(), local_bounds->height()};
      return monitor_size;
  }
  return std::nullopt;
}

namespace {

// The share of the screen, each way, a session window takes when it leaves full screen.
constexpr float kWindowedShare = 0.8f;

float even_floor(float value) { return std::floor(value / 2.0f) * 2.0f; }

// Sizes in points can differ from the monitor's by rounding at fractional scales.
bool same_size(Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1.0f && std::abs(a.y - b.y) < 1.0f; }

}  // namespace

WindowedPlace windowed_session_place(const window_input::Rect& screen, const FrameExtents& frame) {
  const Vec2 room{screen.width() - frame.left - frame.right,
                  screen.height() - frame.top - frame.bottom};
  const auto side = [](float screen_side, float room_side) {
    const float wanted = even_floor(screen_side * kWindowedShare);
    return std::max(1.0f, std::min(wanted, even_floor(room_side)));
  };
  const Vec2 inner{side(screen.width(), room.x), side(screen.height(), room.y)};
  const Vec2 outer{inner.x + frame.left + frame.right, inner.y + frame.top + frame.bottom};
  return {inner,
          {screen.min.x + std::floor((screen.width() - outer.x) / 2.0f),
           screen.min.y + std::floor((screen.height() - outer.y) / 2.0f)}};
}

std::vector<window_input::ViewportCommand> windowed_place_commands(const WindowedPlace& place) {
  // Windowed first: SDL still counts the window as full screen, and until it is told otherwise
  // it keeps a new size and place for later instead of giving them to the window.
  return {command::Fullscreen{false}, command::InnerSize{place.inner_size},
          command::OuterPosition{place.outer_position}};
}

void WindowPlaces::arranging(core::ui_state::WindowMode from,
                             const window_input::ViewportInfo& viewport) {
  filled_screen_.reset();
  if (from != core::ui_state::WindowMode::CompactLogin || viewport.fullscreen ||
      viewport.minimized || !viewport.outer_rect || !viewport.inner_rect) {
    return;
  }
  const window_input::Rect& outer = *viewport.outer_rect;
  const window_input::Rect& inner = *viewport.inner_rect;
  compact_position_ = outer.min;
  frame_ = {std::max(0.0f, inner.min.x - outer.min.x), std::max(0.0f, inner.min.y - outer.min.y),
            std::max(0.0f, outer.max.x - inner.max.x), std::max(0.0f, outer.max.y - inner.max.y)};
}

std::optional<WindowedPlace> WindowPlaces::follow_session(
    const window_input::ViewportInfo& viewport, const std::optional<Vec2>& window_size) {
  if (!window_size || viewport.minimized || !viewport.monitor_size) return std::nullopt;
  const Vec2 monitor = *viewport.monitor_size;
  if (same_size(*window_size, monitor)) {
    // Where the window system gives no position (Wayland), the screen lies at the origin.
    filled_screen_ = viewport.inner_rect.value_or(window_input::Rect{{}, monitor});
    return std::nullopt;
  }
  if (!filled_screen_ || !same_size({filled_screen_->width(), filled_screen_->height()}, monitor)) {
    return std::nullopt;
  }
  const window_input::Rect screen = *filled_screen_;
  filled_screen_.reset();
  if (viewport.maximized) return std::nullopt;
  return windowed_session_place(screen, frame_);
}

void ArrangementWatch::asked(std::optional<Vec2> arranged_size, double now) {
  arranged_size_ = arranged_size;
  asked_at_ = now;
}

bool ArrangementWatch::shown(const std::optional<Vec2>& window_size, double now) {
  if (!asked_at_) return true;
  const auto has_arranged_size = [&] {
    return window_size && same_size(*window_size, *arranged_size_);
  };
  if (!arranged_size_ || has_arranged_size() || now - *asked_at_ >= kLongestWaitSeconds) {
    asked_at_.reset();
  }
  return !asked_at_;
}

}  // namespace hollesmirn::native
