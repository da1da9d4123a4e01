#pragma once
// Which part of the window a frame draws again, and how the program's pixels (frame_images.hpp)
// reach it. A frame that repeats the picture on screen is not drawn again; one whose draw lists
// repeat the last ones, with only pixels changed, is drawn again where it shows the new pixels;
// where parts reach the window cheaply (GLX), also one whose lists differ only in moved vertices
// (a spinner turning) is drawn again only where those triangles lie, now and before. The new
// pixels of a copy that nothing covers go straight from the program's pages into the window
// where the window system can take them (window_pixel_put.hpp); the rest through the surface's
// texture. UI thread, GPU context current.

#include <imgui.h>

#include <optional>
#include <span>
#include <vector>

#include "window_input/render/draw_signature.hpp"
#include "window_input/render/frame_damage.hpp"
#include "window_input/render/frame_images.hpp"
#include "window_input/render/frame_present.hpp"
#include "window_input/render/image_copy.hpp"
#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::window_input {

class FrameDrawer {
 public:
  explicit FrameDrawer(FramePresenter presenter) : presenter_(std::move(presenter)) {}

  // Moves the surfaces' new pixels, draws and presents the frame's changes; true when the
  // picture was lost on the way, so that the next frame is to be drawn whole and soon.
  [[nodiscard]] bool draw(ImDrawData& draw_data, const FrameImages& images, int drawable_w,
                          int drawable_h);

  // The next drawn frame is drawn whole.
  void forget_picture();

 private:
  // What the surfaces' changes need of the GPU's part of the frame.
  struct SurfaceWork {
    std::vector<PixelRect> gpu_rects;           // window pixels the GPU draws again for them
    std::vector<TextureDamage> texture_damage;  // their scaled images' new texels
    std::vector<const PixelSurface*> put_straight;
    std::vector<PixelRect> put_areas;  // window pixels the window system has from the program
  };
  [[nodiscard]] SurfaceWork move_surface_pixels(const ImDrawData& draw_data,
                                                const FrameImages& images, bool lists_changed,
                                                int drawable_w, int drawable_h);

  // The rectangles to draw again over the kept back buffer (none: what changed is nowhere in
  // sight); nothing when the frame is to be drawn whole.
  std::optional<std::vector<PixelRect>> rects_to_draw(const ImDrawData& draw_data,
                                                      std::span<const TextureDamage> damage,
                                                      bool lists_changed);

  DrawSignature signature_;
  DrawnFrame last_drawn_;
  std::vector<PixelCopy> last_copies_;
  FramePresenter presenter_;
  ImageCopySource copy_source_;
};

}  // namespace hollesmirn::window_input
