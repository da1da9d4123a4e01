#include "native/app/window_arrangement.hpp"

#include <cmath>
#include <limits>

namespace hollesmirn::native {

namespace command = window_input::viewport_command;
using window_input::Vec2;

core::WindowMode wanted_window_mode(const core::UiPhase& phase) {
  if (const auto* session = phase.get_if<core::UiPhase::Session>()) {
    return session->all_screens ? core::WindowMode::AllScreens : core::WindowMode::ThisScreen;
  }
  return core::WindowMode::CompactLogin;
}

std::vector<window_input::ViewportCommand> window_arrangement_commands(
    core::WindowMode mode, const std::optional<window_input::Rect>& local_bounds) {
  constexpr float kUnbounded = std::numeric_limits<float>::infinity();
  switch (mode) {
    case core::WindowMode::CompactLogin:
      return {command::Fullscreen{false},
              command::Maximized{false},
              command::Decorations{true},
              command::Resizable{true},
              command::MinInnerSize{Vec2{480.0f, 680.0f}},
              command::MaxInnerSize{Vec2{kUnbounded, kUnbounded}},
              command::InnerSize{Vec2{520.0f, 700.0f}},
              command::OuterPosition{Vec2{80.0f, 80.0f}}};
    case core::WindowMode::ThisScreen:
      return {command::Decorations{true}, command::Resizable{true}, command::Fullscreen{true}};
    case core::WindowMode::AllScreens:
      if (!local_bounds) return {command::Fullscreen{true}};
      return {command::Fullscreen{false},
              command::Maximized{false},
              command::Decorations{false},
              command::Resizable{false},
              command::OuterPosition{local_bounds->min},
              command::InnerSize{Vec2{local_bounds->width(), local_bounds->height()}}};
  }
  return {};
}

std::optional<Vec2> arranged_window_size(core::WindowMode mode,
                                         const std::optional<window_input::Rect>& local_bounds,
                                         const std::optional<Vec2>& monitor_size) {
  switch (mode) {
    case core::WindowMode::CompactLogin:
      return std::nullopt;
    case core::WindowMode::ThisScreen:
      return monitor_size;
    case core::WindowMode::AllScreens:
      if (local_bounds) return Vec2{local_bounds->width(), local_bounds->height()};
      return monitor_size;
  }
  return std::nullopt;
}

void ArrangementWatch::asked(std::optional<Vec2> arranged_size, double now) {
  arranged_size_ = arranged_size;
  asked_at_ = now;
}

bool ArrangementWatch::shown(const std::optional<Vec2>& window_size, double now) {
  if (!asked_at_) return true;
  // Sizes in points can differ from the monitor's by rounding at fractional scales.
  const auto has_arranged_size = [&] {
    return window_size && std::abs(window_size->x - arranged_size_->x) < 1.0f &&
           std::abs(window_size->y - arranged_size_->y) < 1.0f;
  };
  if (!arranged_size_ || has_arranged_size() || now - *asked_at_ >= kLongestWaitSeconds) {
    asked_at_.reset();
  }
  return !asked_at_;
}

}  // namespace hollesmirn::native
