#pragma once
// Which part of the window a frame draws again. A frame that repeats the picture on screen is
// not drawn again; one whose draw lists repeat the last ones, with only textures changed, is
// drawn again where it shows their new pixels; where parts reach the window cheaply (GLX), also
// one whose lists differ only in moved vertices (a spinner turning) is drawn again only where
// those triangles lie, now and before. UI thread, GPU context current.

#include <imgui.h>

#include <optional>
#include <span>
#include <vector>

#include "window_input/render/draw_signature.hpp"
#include "window_input/render/frame_damage.hpp"
#include "window_input/render/frame_present.hpp"
#include "window_input/render/image_copy.hpp"
#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::window_input {

class FrameDrawer {
 public:
  explicit FrameDrawer(FramePresenter presenter) : presenter_(presenter) {}

  // Draws and presents the frame's changes; true when the picture was lost on the way, so that
  // the next frame is to be drawn whole and soon.
  [[nodiscard]] bool draw(ImDrawData& draw_data, int drawable_w, int drawable_h);

  // The next drawn frame is drawn whole.
  void forget_picture();

 private:
  // The rectangles to draw again over the kept back buffer (none: what changed is nowhere in
  // sight); nothing when the frame is to be drawn whole.
  std::optional<std::vector<PixelRect>> rects_to_draw(const ImDrawData& draw_data,
                                                      std::span<const TextureDamage> damage,
                                                      bool lists_changed);

  DrawSignature signature_;
  DrawnFrame last_drawn_;
  FramePresenter presenter_;
  ImageCopySource copy_source_;
};

}  // namespace hollesmirn::window_input
