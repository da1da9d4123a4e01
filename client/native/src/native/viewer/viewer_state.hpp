#pragma once
// The viewer's per-session fields, kept in the Session phase and edited by the UI thread only.

#include <cstdint>
#include <memory>

#include "native/viewer/display_mode.hpp"
#include "native/viewer/remote_keys.hpp"
#include "native/viewer/touch_gesture.hpp"
#include "native/viewer/viewer_display.hpp"
#include "window_input/render/pixel_surface.hpp"
#include "window_input/shared/frame_input.hpp"
#include "window_input/shared/geometry.hpp"

namespace hollesmirn::native {

// The last remote desktop size asked for (or, when the remote already had about the wanted
// size, the size that would have been asked for), with the remote's size at that moment:
// the record speaks only for a remote that still has that size.
struct LastSizeRequest {
  bool recorded = false;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t remote_width = 0;
  std::uint32_t remote_height = 0;
  friend bool operator==(const LastSizeRequest&, const LastSizeRequest&) = default;
};

struct ViewerState {
  // The remote desktop as the window's pixels, made when the session's framebuffer is first
  // seen; its texture, where the GPU draws it, comes with the first frame that needs one.
  std::shared_ptr<window_input::PixelSurface> picture;
  window_input::Vec2 pan;        // points; Pixel100 only
  float wheel_remainder = 0.0F;  // scroll points not yet sent as steps
  float zoom = 1.0F;             // 1..4; Pixel100 only
  LastSizeRequest last_size_request;
  RemoteKeys remote_keys;       // modifiers and keys held on the remote
  bool viewer_focused = false;  // keyboard focus in the previous frame
  bool all_screens = false;
  DisplayMode display_mode = DisplayMode::SharpText;
  std::uint8_t last_buttons = 0;            // RFB button mask last sent
  std::optional<RemotePoint> last_pointer;  // where the remote last saw the pointer
  TouchGesture touch_gesture;               // fingers down over the window, for pan and pinch
};

}  // namespace hollesmirn::native
