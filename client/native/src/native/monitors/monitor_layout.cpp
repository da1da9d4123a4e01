/*
 * Turns the text of `xrandr --listmonitors` into a layout. Each line after the first is reduced to
 * its first geometry token, which is parsed into a width, a height and two offsets. The monitors
 * are then placed left to right on a remote desktop whose width is the sum of theirs.
 * parse_xrandr_monitors is pure, and query_xrandr_monitors runs the tool and passes its output to
 * it. monitor_layout_snapshot runs the query once per process, stores the result and hands out
 * copies of it.
 */
#include "native/monitors/monitor_layout.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>
#include <string>

#include "base/text/utf8.hpp"
#include "core/platform/process.hpp"

namespace hollesmirn::native {
namespace {

// The upper bound for parsed numbers and for saturated sums, held as int64 so that overflow can be
// tested before narrowing.
constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
// The largest size or remote offset that still fits the layout's uint16 fields.
constexpr std::uint64_t kMaxRemote = 65535;

struct Monitor {
  std::int32_t width, height, x, y;
};

// One or more ASCII digits at `cursor`, fitting a signed 32-bit number; moves past them.
std::optional<std::int32_t> digit_run(std::string_view token, std::size_t& cursor) {
  // value never exceeds kMaxInt32 before the multiplication, so the int64 cannot overflow; leading
  // zeros are accepted, and "007" gives 7.
  std::int64_t value = 0;
  const std::size_t start = cursor;
  while (cursor < token.size() && token[cursor] >= '0' && token[cursor] <= '9') {
    value = value * 10 + (token[cursor] - '0');
    if (value > kMaxInt32) return std::nullopt;
    ++cursor;
  }
  if (cursor == start) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Moves the cursor behind the next `separator`; false when there is none.
bool skip_past(std::string_view token, std::size_t& cursor, char separator) {
  // The search starts at the cursor, so whatever lies before the separator is passed over unread.
  const auto found = token.find(separator, cursor);
  if (found == std::string_view::npos) return false;
  cursor = found + 1;
  return true;
}

// "WxH+X+Y", with anything (such as "/597", the size in millimetres) between a number and
// the next separator passed over.
std::optional<Monitor> parse_geometry(std::string_view token) {
  std::size_t cursor = 0;
  // Example: "1920/344x1080/193+0+0". Each digit run stops at '/', skip_past jumps past the 'x'
  // and each '+', and the result is 1920, 1080, 0, 0.
  const auto width = digit_run(token, cursor);
  if (!width || !skip_past(token, cursor, 'x')) return std::nullopt;
  const auto height = digit_run(token, cursor);
  if (!height || !skip_past(token, cursor, '+')) return std::nullopt;
  const auto x = digit_run(token, cursor);
  if (!x || !skip_past(token, cursor, '+')) return std::nullopt;
  const auto y = digit_run(token, cursor);
  // Offsets may be 0, but a zero width or height rejects the token, and so the whole line.
  if (!y || *width == 0 || *height == 0) return std::nullopt;
  return Monitor{*width, *height, *x, *y};
}

// '\n' is not listed because lines arrive here already split.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The first token holding both "x" and "+"; only that one is tried.
std::optional<Monitor> parse_monitor_line(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end])) ++end;
    const std::string_view token = line.substr(at, end - at);
    if (token.find('x') != std::string_view::npos && token.find('+') != std::string_view::npos) {
      return parse_geometry(token);
    }
    at = end;
  }
  return std::nullopt;
}

std::int32_t saturating_sum(std::int32_t a, std::int32_t b) {
  // Both operands come from digit runs and are never negative, so only the upper end needs
  // clamping; for example, x 2147483000 plus width 1000 gives 2147483647.
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{a} + b, kMaxInt32));
}

std::vector<Monitor> parse_monitor_lines(std::string_view output) {
  std::vector<Monitor> monitors;
  bool header = true;
  while (!output.empty()) {
    const auto newline = output.find('\n');
    std::string_view line = output.substr(0, newline);
    output = newline == std::string_view::npos ? std::string_view{} : output.substr(newline + 1);
    // One trailing '\r' is dropped, so CRLF output parses the same as LF output.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line is always skipped as a header, even if it holds a geometry.
    if (std::exchange(header, false)) continue;
    if (auto monitor = parse_monitor_line(line)) monitors.push_back(*monitor);
  }
  return monitors;
}

}  // namespace

std::optional<MonitorLayout> parse_xrandr_monitors(std::string_view output) {
  // Output that is not valid UTF-8 gives no layout at all, not a partial one.
  if (!text::is_valid_utf8(output)) return std::nullopt;
  std::vector<Monitor> monitors = parse_monitor_lines(output);
  if (monitors.empty()) return std::nullopt;

  // The minimums start at the largest value and the maximums at 0; with at least one monitor, all
  // four are overwritten by real values.
  std::int32_t min_x = kMaxInt32, min_y = kMaxInt32, max_right = 0, max_bottom = 0;
  for (const Monitor& m : monitors) {
    min_x = std::min(min_x, m.x);
    min_y = std::min(min_y, m.y);
    max_right = std::max(max_right, saturating_sum(m.x, m.width));
    max_bottom = std::max(max_bottom, saturating_sum(m.y, m.height));
  }
  // The sort is stable, so monitors with equal x and y keep the order in which xrandr listed them.
  std::stable_sort(monitors.begin(), monitors.end(), [](const Monitor& a, const Monitor& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });

  MonitorLayout layout;
  std::uint64_t remote_x = 0;
  std::int32_t tallest = 0;
  for (const Monitor& m : monitors) {
    const auto width = static_cast<std::uint64_t>(m.width);
    const auto height = static_cast<std::uint64_t>(m.height);
    // A monitor wider or taller than 65535, or one that would start past 65535 on the remote
    // desktop, rejects the whole layout.
    if (width > kMaxRemote || height > kMaxRemote || remote_x > kMaxRemote) return std::nullopt;
    // Offsets are unsigned digit runs, so x >= min_x and y >= min_y.
    layout.screens.push_back(
        MonitorScreen{m.x - min_x, m.y - min_y, static_cast<std::uint16_t>(remote_x), 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)});
    remote_x += width;
    // The remote height is the tallest monitor's height, since every screen sits at remote_y 0.
    tallest = std::max(tallest, m.height);
  }
  // Example: 1920x1080+0+0 and 1280x1024+1920+0 give remote_x 0 and 1920, local bounds
  // 0,0,3200,1080 and a remote size of 3200 by 1080.
  layout.local_bounds =
      LocalBounds{static_cast<float>(min_x), static_cast<float>(min_y),
                  static_cast<float>(max_right - min_x), static_cast<float>(max_bottom - min_y)};
  layout.remote_size = RemoteSize{static_cast<float>(remote_x), static_cast<float>(tallest)};
  return layout;
}

std::optional<MonitorLayout> query_xrandr_monitors() {
  core::platform::ProcessSpec command;
  command.arguments = {"xrandr", "--listmonitors"};
  core::platform::RunOptions options;
  options.time_limit = kXrandrTimeLimit;
  const auto result = core::platform::run_process(command, options);
  // A tool that cannot be started or that reports failure gives no layout.
  if (!result || !result->success()) return std::nullopt;
  return parse_xrandr_monitors(result->standard_output);
}

std::optional<MonitorLayout> query_local_monitors(window_input::DisplayKind window_system) {
  if (window_system == window_input::DisplayKind::Wayland) return std::nullopt;
  return query_xrandr_monitors();
}

std::optional<MonitorLayout> monitor_layout_snapshot() {
  static std::once_flag once;
  static std::mutex mutex;
  static std::optional<MonitorLayout> stored;
  // The query, which may wait up to kXrandrTimeLimit, runs outside the lock. Any other first
  // caller blocks in call_once until it ends, and a "no layout" answer is stored like any other.
  std::call_once(once, [] {
    auto layout = query_local_monitors(window_input::current_display_kind());
    std::lock_guard lock(mutex);
    stored = std::move(layout);
  });
  // Every call returns a copy read under the mutex.
  std::lock_guard lock(mutex);
  return stored;
}

}  // namespace hollesmirn::native
