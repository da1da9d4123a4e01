#pragma once
// Whether a frame would put other pixels in the window than the last one drawn. The runner
// still runs every frame's update, but skips drawing and swapping a frame that repeats the
// picture: on a software GPU a full-window redraw 30 times a second is most of a core.

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "window_input/render/frame_images.hpp"

namespace hollesmirn::window_input {

// What else decides the pixels besides the draw lists.
struct FrameSurface {
  int drawable_width = 0;
  int drawable_height = 0;
  // A count the caller moves when pixels changed outside the draw lists; the runner passes
  // texture updates apart (take_texture_damage), so it leaves this at 0.
  std::uint64_t texture_generation = 0;
};

class DrawSignature {
 public:
  // True when this frame differs from the last one given here (or there was none, or
  // invalidate() came between); remembers this frame either way. Draw lists with callbacks
  // always count as changed, what a callback draws cannot be seen here; except those that only
  // set render state (is_render_state_callback), which compare by where they stand, and the
  // copies of `images`, which compare by what they copy where. New pixels of the surfaces are
  // not seen here either: the draw step takes them apart.
  [[nodiscard]] bool changed(const ImDrawData& draw_data, const FrameSurface& surface,
                             const FrameImages& images);
  // The window system lost the picture (exposed, shown, restored): the next frame is drawn.
  void invalidate() { last_.clear(); }

 private:
  std::vector<std::uint8_t> last_;
  std::vector<std::uint8_t> current_;
};

}  // namespace hollesmirn::window_input
