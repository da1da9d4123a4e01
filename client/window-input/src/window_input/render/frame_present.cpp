#include "window_input/render/frame_present.hpp"

#include <EGL/egl.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <string_view>
#include <utility>

#include "window_input/render/extension_list.hpp"

namespace hollesmirn::window_input {
namespace {

bool egl_keeps_back_buffer() {
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
  return eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) == EGL_TRUE;
}

using QueryExtensions = const char* (*)(Display*, int);
using CopySubBuffer = void (*)(Display*, XID drawable, int x, int y, int width, int height);

}  // namespace

FramePresenter FramePresenter::for_window(SDL_Window* window) {
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
    return {window, egl_keeps_back_buffer() ? Kind::KeptSwap : Kind::Whole};
  }
  // Not EGL: on X11 SDL made the context through GLX.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return {window, Kind::Whole};
  }
  // GLX hands out an entry for any name, so the extension list decides.
  const auto query =
      reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  Display* display = info.info.x11.display;
  const char* extensions = query != nullptr ? query(display, XDefaultScreen(display)) : nullptr;
  void* copy = SDL_GL_GetProcAddress("glXCopySubBufferMESA");
  if (extensions == nullptr || !extension_listed(extensions, "GLX_MESA_copy_sub_buffer") ||
      copy == nullptr) {
    return {window, Kind::Whole};
  }
  catch_shared_memory_refusals(display);
  FramePresenter presenter(window, Kind::KeptCopy);
  presenter.copy_sub_buffer_ = copy;
  presenter.display_ = display;
  presenter.drawable_ = info.info.x11.window;
  // Only where the GPU's picture reaches the window in parts: a swap would put all of it.
  presenter.pixel_put_ = WindowPixelPut::for_window(display, info.info.x11.window);
  return presenter;
}

bool FramePresenter::swaps_next(int drawable_w, int drawable_h) const {
  return kind_ != Kind::KeptCopy || must_swap_ || drawable_w != synced_w_ ||
         drawable_h != synced_h_;
}

bool FramePresenter::put_pixels(const SourcePixels& pixels, std::span<const PutPiece> pieces) {
  return pixel_put_ && pixel_put_->put(pixels, pieces);
}

void FramePresenter::present_whole(int drawable_w, int drawable_h) {
  if (swap_due(drawable_w, drawable_h)) return;
  // A copy, not a swap: the back buffer then still holds the picture.
  const auto copy = reinterpret_cast<CopySubBuffer>(copy_sub_buffer_);
  copy(static_cast<Display*>(display_), drawable_, 0, 0, drawable_w, drawable_h);
}

bool FramePresenter::swap_due(int drawable_w, int drawable_h) {
  if (kind_ != Kind::KeptCopy) {
    swap();
    return true;
  }
  note_refused_puts();
  if (!must_swap_ && drawable_w == synced_w_ && drawable_h == synced_h_) return false;
  // Mesa's software path takes the window's size at a swap, and under load the frame after
  // that swap was seen drawn into a buffer of the old height; so after a new size that frame is
  // swapped too, and only the one after it is copied.
  must_swap_ = synced_w_ >= 0 && (drawable_w != synced_w_ || drawable_h != synced_h_);
  swap();
  synced_w_ = drawable_w;
  synced_h_ = drawable_h;
  return true;
}

void FramePresenter::present(const std::vector<PixelRect>& rects, int drawable_w, int drawable_h) {
  if (swap_due(drawable_w, drawable_h)) return;
  const auto copy = reinterpret_cast<CopySubBuffer>(copy_sub_buffer_);
  auto* display = static_cast<Display*>(display_);
  for (const PixelRect& rect : rects) {
    if (rect.empty()) continue;
    // GLX counts rows from the bottom.
    copy(display, drawable_, rect.x0, drawable_h - rect.y1, rect.width(), rect.height());
  }
}

void FramePresenter::swap() {
  SDL_GL_SwapWindow(window_);
  if (kind_ == Kind::KeptCopy) picture_lost_ = true;
}

void FramePresenter::note_refused_puts() {
  if (!take_refused_put()) return;
  picture_lost_ = true;
  must_swap_ = true;
}

bool FramePresenter::take_lost_picture() {
  note_refused_puts();
  const bool lost = picture_lost_;
  picture_lost_ = false;
  return lost;
}

}  // namespace hollesmirn::window_input
