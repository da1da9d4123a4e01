#pragma once
// What of the program's pixels (pixel_surface.hpp) a frame shows, as the program says while it
// draws: a copy of a rectangle of a surface into a window rectangle of the same size, or the
// surface drawn scaled by the toolkit. Each puts a command in the draw list at the point of its
// drawing; the draw step (frame_draw.hpp) finds what it shows here and moves the surface's new
// pixels accordingly: straight into the window, or through the surface's texture.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <imgui.h>

#include "base/util/expected.hpp"
#include "window_input/render/pixel_rect.hpp"
#include "window_input/render/pixel_surface.hpp"

namespace hollesmirn::window_input {

struct PixelCopy {
  std::shared_ptr<PixelSurface> surface;
  PixelRect source;  // the surface's pixels
  PixelRect window;  // window pixels, the same size
  friend bool operator==(const PixelCopy&, const PixelCopy&) = default;
};

// A surface the frame shows, and whether any of it is drawn scaled (through its texture).
struct ShownSurface {
  std::shared_ptr<PixelSurface> surface;
  bool scaled = false;
};

// Filled by the program during the frame, read by the draw step after it; emptied as the next
// frame starts. It keeps the surfaces alive until then.
class FrameImages {
 public:
  // A copy of `source` to `window` in `painter`, drawn at this point of its drawing and cut to
  // its clip rectangle. `window` is as large as `source`.
  void add_copy(ImDrawList& painter, std::shared_ptr<PixelSurface> surface, const PixelRect& source,
                const PixelRect& window);

  // The surface (width × height pixels) drawn by the toolkit over [min, max] in points, its
  // part from uv_min to uv_max, without blending: it covers what lies under it. Fails when its
  // texture cannot be had.
  [[nodiscard]] Expected<void, TextureError> add_scaled(ImDrawList& painter,
                                                        std::shared_ptr<PixelSurface> surface,
                                                        std::uint32_t width, std::uint32_t height,
                                                        ImVec2 min, ImVec2 max, ImVec2 uv_min,
                                                        ImVec2 uv_max);

  [[nodiscard]] const std::vector<PixelCopy>& copies() const { return copies_; }
  [[nodiscard]] const std::vector<ShownSurface>& surfaces() const { return surfaces_; }
  // The copy a draw command stands for, or null for any other command.
  [[nodiscard]] const PixelCopy* copy_of(const ImDrawCmd& cmd) const;

  void clear();

 private:
  void show(const std::shared_ptr<PixelSurface>& surface, bool scaled);

  std::vector<PixelCopy> copies_;
  std::vector<ShownSurface> surfaces_;
};

// Whether a draw-list callback is the command of a copy (add_copy).
[[nodiscard]] bool is_pixel_copy(ImDrawCallback callback);

// The window pixels that [min, max] (points of a display at `origin`, `scale` pixels a point)
// covers, when its corners lie on whole pixels (within a hundredth) and it is `width` × `height`
// of them: where a copy of that many pixels lands. None otherwise: the image is to be scaled.
[[nodiscard]] std::optional<PixelRect> copy_destination(ImVec2 min, ImVec2 max, ImVec2 origin,
                                                        ImVec2 scale, int width, int height);

}  // namespace hollesmirn::window_input
