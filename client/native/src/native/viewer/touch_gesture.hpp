#pragma once
// Two-finger gestures over the viewer: how far the fingers moved together (pan) and how much
// they spread apart (pinch zoom) in one frame.

#include <cstdint>
#include <vector>

#include "window_input/shared/frame_input.hpp"
#include "window_input/shared/geometry.hpp"

namespace hollesmirn::native {

class TouchGesture {
 public:
  struct Motion {
    bool active = false;  // at least two touches stayed down through the frame
    window_input::Vec2 translation;
    float pinch = 1.0F;  // spread after / spread before
  };

  // Takes the frame's touch events in order; touches persist between frames.
  [[nodiscard]] Motion update(const window_input::FrameInput& input);

 private:
  struct Touch {
    std::uint64_t device_id;
    std::uint64_t touch_id;
    window_input::Vec2 position;
  };
  std::vector<Touch> touches_;
};

}  // namespace hollesmirn::native
