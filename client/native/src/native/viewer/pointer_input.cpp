/*
 * Turns one frame's pointer input into RFB pointer events. held_button_mask and wheel_points read
 * the frame. handle_pointer sends button transitions, then the position, then the wheel steps,
 * carrying buttons, wheel leftover and last point between frames. wheel_steps converts accumulated
 * points into whole steps and keeps the rest.
 */
#include "native/viewer/pointer_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>

namespace hollesmirn::native {
namespace {

using window_input::FrameInput;
using window_input::PointerButton;

// The extra buttons have no RFB bit here. Their zero makes handle_pointer skip their events.
std::uint8_t button_bit(PointerButton button) {
  switch (button) {
    case PointerButton::Primary:
      return kButtonPrimary;
    case PointerButton::Middle:
      return kButtonMiddle;
    case PointerButton::Secondary:
      return kButtonSecondary;
    case PointerButton::Extra1:
    case PointerButton::Extra2:
      break;
  }
  return 0;
}

// Example: remainder 5 and dy 30 give total 35, which is 2.5 steps, truncated to 2, leaving
// remainder 7. A total of 200 truncates to 14 and is clamped to 8, so 88 carries into later
// frames. With no movement, at most 8 steps are sent per frame until the carried remainder drops
// below 14.
int wheel_steps(float& remainder, float dy) {
  if (dy == 0.0F && std::fabs(remainder) < kWheelStepPoints) return 0;
  const float total = remainder + dy;
  float steps = std::trunc(total / kWheelStepPoints);
  // A NaN input yields no steps. An infinite one is clamped, and its infinite remainder is reset
  // just below.
  if (std::isnan(steps)) steps = 0.0F;
  steps = std::clamp(steps, static_cast<float>(-kMaxWheelStepsPerFrame),
                     static_cast<float>(kMaxWheelStepsPerFrame));
  const int n = static_cast<int>(steps);
  remainder = total - kWheelStepPoints * static_cast<float>(n);
  // A remainder that is not a number would block the wheel for the rest of the session.
  if (!std::isfinite(remainder)) remainder = 0.0F;
  return n;
}

}  // namespace

std::uint8_t held_button_mask(const FrameInput& input) {
  std::uint8_t mask = 0;
  if (input.button_down(PointerButton::Primary)) mask |= kButtonPrimary;
  if (input.button_down(PointerButton::Middle)) mask |= kButtonMiddle;
  if (input.button_down(PointerButton::Secondary)) mask |= kButtonSecondary;
  return mask;
}

float wheel_points(const FrameInput& input) {
  float dy = 0.0F;
  for (const auto& event : input.events) {
    if (const auto* wheel = std::get_if<window_input::WheelEvent>(&event)) {
      // A line is scaled to kWheelStepPoints, so it becomes exactly one step; any other unit is
      // taken as points.
      dy += wheel->unit == window_input::WheelUnit::Lines ? wheel->delta.y * kWheelStepPoints
                                                          : wheel->delta.y;
    }
  }
  return dy;
}

void handle_pointer(const FrameInput& input, const PointerContext& context,
                    std::uint8_t& last_buttons, float& wheel_remainder,
                    std::optional<RemotePoint>& last_point, RemoteInput& remote) {
  const std::uint8_t held = held_button_mask(input);
  // Without a position, for example when the pointer is outside the window during a drag, a button
  // change goes out at the last point, or at a default RemotePoint if none is known.
  if (!input.pointer_position && context.dragged && held != last_buttons) {
    const RemotePoint where = last_point.value_or(RemotePoint{});
    remote.pointer(where.x, where.y, held);
    last_buttons = held;
    return;
  }
  if (!(context.hovered || context.dragged) || !input.pointer_position || !context.map) return;
  const std::optional<RemotePoint> at = context.map(*input.pointer_position);
  if (!at) return;

  // Transitions first, each at the place it happened.
  std::uint8_t mask = last_buttons;
  for (const auto& event : input.events) {
    const auto* button = std::get_if<window_input::PointerButtonEvent>(&event);
    if (button == nullptr) continue;
    const std::uint8_t bit = button_bit(button->button);
    const std::uint8_t next = button->pressed ? (mask | bit) : (mask & ~bit);
    // Skips extra buttons, and presses or releases that would not change the mask.
    if (bit == 0 || next == mask) continue;
    mask = next;
    // An event off the remote picture is sent at the frame's mapped position instead.
    const RemotePoint where = context.map(button->position).value_or(*at);
    // last_point moves only when the send succeeds, so a dropped position still differs next frame
    // and is resent.
    if (remote.pointer(where.x, where.y, mask)) last_point = where;
    last_buttons = mask;
  }

  // A pointer standing still over the viewer sends nothing: the remote already has it, and an
  // idle session then wakes neither side.
  if (held != last_buttons || last_point != at) {
    if (remote.pointer(at->x, at->y, held)) last_point = *at;
    last_buttons = held;
  }

  // The wheel acts only over the viewer, not during a drag that has left it.
  if (!context.hovered) return;
  const int steps = wheel_steps(wheel_remainder, wheel_points(input));
  // Each step is a press and release of the wheel bit, with the held buttons kept. Zero steps send
  // nothing.
  const std::uint8_t wheel_bit = steps > 0 ? kWheelUp : kWheelDown;
  for (int i = 0; i < std::abs(steps); ++i) {
    remote.pointer(at->x, at->y, static_cast<std::uint8_t>(held | wheel_bit));
    remote.pointer(at->x, at->y, held);
  }
}

}  // namespace hollesmirn::native
