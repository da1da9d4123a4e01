#pragma once
// Pixels the program keeps in the X server's reach (a System V segment, pixel_surface.hpp) put
// into the window by the X server itself through its MIT-SHM extension, as a plain X viewer
// shows its desktop: the program moves none of them, the server copies each once. Only for a
// window whose pixels are 32-bit words of blue, green and red (depth 24) on a server of this
// machine; else there is none, and the GPU draws them (image_copy.hpp). Also where the
// extension's refusals are caught, for the presenter's puts too.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "window_input/render/pixel_rect.hpp"
#include "window_input/render/pixel_surface.hpp"

namespace hollesmirn::window_input {

// A part of the pixels for one put: from (source_x, source_y) to `window`.
struct PutPiece {
  int source_x = 0;
  int source_y = 0;
  PixelRect window;
};

class WindowPixelPut {
 public:
  // For `drawable` on `display` (an Xlib Display*), or none when the window cannot take them.
  [[nodiscard]] static std::optional<WindowPixelPut> for_window(void* display,
                                                                unsigned long drawable);
  ~WindowPixelPut();
  WindowPixelPut(WindowPixelPut&& other) noexcept;
  WindowPixelPut& operator=(WindowPixelPut&& other) noexcept;
  WindowPixelPut(const WindowPixelPut&) = delete;
  WindowPixelPut& operator=(const WindowPixelPut&) = delete;

  // Puts the pieces of `pixels` into the window and waits until the server has taken them, so
  // that the caller may let the pixels change again. False, and nothing put, when the server
  // cannot reach the pixels (no segment, or it refused to attach it).
  [[nodiscard]] bool put(const SourcePixels& pixels, std::span<const PutPiece> pieces);

 private:
  WindowPixelPut(void* display, unsigned long drawable, void* visual, int depth);

  // The segment as the server has it attached, with the image that describes it.
  struct Attached {
    int segment_id = -1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    void* info = nullptr;   // XShmSegmentInfo
    void* image = nullptr;  // XImage
  };
  [[nodiscard]] const Attached* attached(const SourcePixels& pixels);
  void detach(Attached& attached);

  void* display_ = nullptr;
  unsigned long drawable_ = 0;
  void* visual_ = nullptr;
  int depth_ = 0;
  void* gc_ = nullptr;
  std::optional<Attached> attached_;
  std::vector<int> refused_;  // segments the server would not attach
};

// Catches the extension's refusals on `display` from now on, so that a refused put or attach
// does not end the program under Xlib's default handler; other errors go to the handler that
// was there before.
void catch_shared_memory_refusals(void* display);
// Whether a put into the window was refused since the last call (the presenter's: a part
// outside the window Mesa knows).
[[nodiscard]] bool take_refused_put();

}  // namespace hollesmirn::window_input
