#pragma once
// How a drawn frame reaches the window. Over GLX with GLX_MESA_copy_sub_buffer the back buffer
// keeps what was drawn and only the rectangles a frame drew again are put into the window;
// with Mesa's software rasteriser that put goes through MIT-SHM, so a small change costs the
// X server its own size and a whole window one shared-memory copy. There too the program's own
// pixels may be put straight from its pages (window_pixel_put.hpp), beside the GPU's parts.
// Over EGL a kept back buffer is swapped whole (Mesa's software EGL sends every swap through
// the X connection and reads the window back before a partial draw); without one, every frame
// is drawn whole.

#include <optional>
#include <span>
#include <vector>

#include "window_input/render/pixel_rect.hpp"
#include "window_input/render/pixel_surface.hpp"
#include "window_input/render/window_pixel_put.hpp"

struct SDL_Window;

namespace hollesmirn::window_input {

class FramePresenter {
 public:
  enum class Kind {
    Whole,     // the back buffer is lost at each swap
    KeptSwap,  // EGL_BUFFER_PRESERVED: drawn in part, swapped whole
    KeptCopy,  // GLX_MESA_copy_sub_buffer: drawn and put in part
  };

  // Looks at the window's GL context, which must be current.
  [[nodiscard]] static FramePresenter for_window(SDL_Window* window);

  [[nodiscard]] Kind kind() const { return kind_; }
  // A frame may draw only a part of the window over what the last one left.
  [[nodiscard]] bool keeps_back_buffer() const { return kind_ != Kind::Whole; }
  // Putting a part of the window costs only that part, so even small moved shapes (a spinner)
  // are worth drawing alone.
  [[nodiscard]] bool puts_part() const { return kind_ == Kind::KeptCopy; }

  // Whether the window system takes the program's pixels straight from its pages.
  [[nodiscard]] bool puts_pixels() const { return pixel_put_.has_value(); }
  // Whether the next present swaps (the whole back buffer reaches the window) rather than
  // putting parts: then every pixel must be drawn by the GPU.
  [[nodiscard]] bool swaps_next(int drawable_w, int drawable_h) const;
  // The pieces of `pixels` straight into the window (puts_pixels); false when not done.
  [[nodiscard]] bool put_pixels(const SourcePixels& pixels, std::span<const PutPiece> pieces);

  // `rects` in window pixels, rows from the top, of a drawable of the given size (all of it
  // when the present swaps).
  void present(const std::vector<PixelRect>& rects, int drawable_w, int drawable_h);
  void present_whole(int drawable_w, int drawable_h);

  // Whether the back buffer may no longer hold the picture, so that the next frame must be
  // drawn whole: after a swap (which may exchange buffers), or when the X server refused a put.
  [[nodiscard]] bool take_lost_picture();

 private:
  FramePresenter(SDL_Window* window, Kind kind) : window_(window), kind_(kind) {}

  void swap();
  // Swaps when that is due (no parts to put, a new size, a refused put); true when it did.
  [[nodiscard]] bool swap_due(int drawable_w, int drawable_h);
  // A refused put means Mesa's buffer has another size than the window: only a swap makes it
  // take the window's size again, so the next frame is swapped (the frame after it is drawn
  // whole, as after every swap).
  void note_refused_puts();

  SDL_Window* window_;
  Kind kind_;
  void* copy_sub_buffer_ = nullptr;  // glXCopySubBufferMESA, as SDL hands it out
  void* display_ = nullptr;          // the X connection SDL's window is on
  unsigned long drawable_ = 0;
  // Mesa's software GLX learns the window's size only at a swap: until one at the present
  // size, a put would be cut to the old size, or refused.
  int synced_w_ = -1;
  int synced_h_ = -1;
  bool picture_lost_ = false;
  bool must_swap_ = false;
  std::optional<WindowPixelPut> pixel_put_;
};

}  // namespace hollesmirn::window_input
