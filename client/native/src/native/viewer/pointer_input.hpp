#pragma once
// Pointer buttons, position and wheel of one frame as RFB pointer events.

#include <cstdint>
#include <functional>
#include <optional>

#include "native/viewer/remote_input.hpp"
#include "native/viewer/viewer_display.hpp"
#include "window_input/shared/frame_input.hpp"

namespace hollesmirn::native {

inline constexpr std::uint8_t kButtonPrimary = 1;
inline constexpr std::uint8_t kButtonMiddle = 2;
inline constexpr std::uint8_t kButtonSecondary = 4;
inline constexpr std::uint8_t kWheelUp = 8;
inline constexpr std::uint8_t kWheelDown = 16;

// One wheel line (a notch) is one remote wheel step.
inline constexpr float kWheelStepPoints = 14.0F;
inline constexpr int kMaxWheelStepsPerFrame = 8;

// What the drawing step learnt about the viewer this frame.
struct PointerContext {
  bool hovered = false;
  bool dragged = false;  // a press that began on the viewer goes on
  // Local point -> remote pixel; nullopt where no remote pixel lies.
  std::function<std::optional<RemotePoint>(Vec2)> map;
};

// The RFB mask of the three buttons held at the end of the frame.
[[nodiscard]] std::uint8_t held_button_mask(const window_input::FrameInput& input);

// This frame's vertical wheel movement in points, a line counting one step.
[[nodiscard]] float wheel_points(const window_input::FrameInput& input);

// Sends press and release transitions in the order they happened (so a click within one
// frame arrives), then the pointer position when it moved or the buttons changed, then the
// wheel steps. `last_buttons`, `wheel_remainder` and `last_point` (where the remote last saw
// the pointer; none before the first event arrived) carry over between frames. A dropped
// position is sent again the next frame. A button let go outside the window is released
// where the pointer was last seen, so it never stays down on the remote desktop.
void handle_pointer(const window_input::FrameInput& input, const PointerContext& context,
                    std::uint8_t& last_buttons, float& wheel_remainder,
                    std::optional<RemotePoint>& last_point, RemoteInput& remote);

}  // namespace hollesmirn::native
