#pragma once
// The local monitors as `xrandr --listmonitors` reports them, laid side by side (left to
// right) onto one wide remote desktop. Asked for once per process; the answer, including
// "no layout", stays until the program ends. A window on Wayland gets no layout.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "window_input/window_system/display_kind.hpp"

namespace hollesmirn::native {

struct MonitorScreen {
  std::int32_t local_x = 0;  // relative to local_bounds x
  std::int32_t local_y = 0;  // relative to local_bounds y
  std::uint16_t remote_x = 0;
  std::uint16_t remote_y = 0;  // always 0
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  bool operator==(const MonitorScreen&) const = default;
};

struct LocalBounds {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LocalBounds&) const = default;
};

struct RemoteSize {
  float width = 0, height = 0;
  bool operator==(const RemoteSize&) const = default;
};

struct MonitorLayout {
  std::vector<MonitorScreen> screens;  // never empty; sorted by local x, then y
  LocalBounds local_bounds;
  RemoteSize remote_size;

  bool operator==(const MonitorLayout&) const = default;
};

// A stuck xrandr (a wedged display server) must not freeze the UI thread for good.
inline constexpr std::chrono::milliseconds kXrandrTimeLimit{3000};

// Pure: the layout described by the output of `xrandr --listmonitors`, or none.
[[nodiscard]] std::optional<MonitorLayout> parse_xrandr_monitors(std::string_view output);

// Runs `xrandr --listmonitors` (found on PATH, within kXrandrTimeLimit) and parses it.
[[nodiscard]] std::optional<MonitorLayout> query_xrandr_monitors();

// The layout to lay windows over: none on a Wayland window, which cannot place itself (so
// one window over several outputs cannot be made, whatever `xrandr` reports through
// Xwayland), else query_xrandr_monitors.
[[nodiscard]] std::optional<MonitorLayout> query_local_monitors(
    window_input::DisplayKind window_system);

// A copy of the process-wide layout; the first call runs query_local_monitors for the
// program's window.
[[nodiscard]] std::optional<MonitorLayout> monitor_layout_snapshot();

}  // namespace hollesmirn::native
