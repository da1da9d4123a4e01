/*
 * Puts pixels held in a System V segment into an X window through MIT-SHM. for_window checks the
 * window's pixel format and installs an error handler. put attaches the segment when its id or
 * size is new, sends one XShmPutImage per piece, then syncs. The handler turns the extension's
 * attach and put errors into atomic flags. Attach refusals are read right after the attach; put
 * refusals are read through take_refused_put. A segment the server refused is remembered and never
 * tried again.
 */
#include "window_input/render/window_pixel_put.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace hollesmirn::window_input {
namespace {

// Stays -1 until the extension is found, so no request code matches before then.
int g_shm_opcode = -1;
XErrorHandler g_previous_handler = nullptr;
// Set in the handler and taken by readers with exchange(false).
std::atomic<bool> g_put_refused{false};
std::atomic<bool> g_attach_refused{false};

int on_x_error(Display* display, XErrorEvent* error) {
  // MIT-SHM's minor request codes for attach and put; returning 0 marks the error as handled.
  constexpr int kShmAttach = 1;
  constexpr int kShmPutImage = 3;
  if (error->request_code == g_shm_opcode) {
    if (error->minor_code == kShmPutImage) {
      g_put_refused = true;
      return 0;
    }
    if (error->minor_code == kShmAttach) {
      g_attach_refused = true;
      return 0;
    }
  }
  // Any other error goes to the handler that was there before, or is dropped if there was none.
  return g_previous_handler != nullptr ? g_previous_handler(display, error) : 0;
}

// The window's pixels are what the framebuffer holds: 32-bit little-endian words of blue,
// green and red, the fourth byte unseen.
bool takes_window_order(Display* display, const XWindowAttributes& window) {
  // Needs depth 24 with red, green and blue in the low three bytes, LSB-first images, and a
  // depth-24 pixmap format of 32 bits per pixel; the first depth-24 format listed decides.
  if (window.depth != 24 || window.visual == nullptr || window.visual->red_mask != 0xFF0000 ||
      window.visual->green_mask != 0xFF00 || window.visual->blue_mask != 0xFF ||
      ImageByteOrder(display) != LSBFirst) {
    return false;
  }
  int count = 0;
  std::unique_ptr<XPixmapFormatValues, decltype(&XFree)> formats(
      XListPixmapFormats(display, &count), &XFree);
  for (int i = 0; i < count; ++i) {
    if (formats.get()[i].depth == 24) return formats.get()[i].bits_per_pixel == 32;
  }
  return false;
}

}  // namespace

void catch_shared_memory_refusals(void* display) {
  auto* x = static_cast<Display*>(display);
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  // Without MIT-SHM, no handler is installed and the opcode stays -1.
  if (XQueryExtension(x, "MIT-SHM", &opcode, &first_event, &first_error) == False) return;
  g_shm_opcode = opcode;
  // A video subsystem started again (a second window in one process) has put Xlib's handler back.
  const XErrorHandler previous = XSetErrorHandler(on_x_error);
  // When on_x_error is already installed, the saved previous handler is kept, so the handler never
  // calls itself.
  if (previous != on_x_error) g_previous_handler = previous;
}

bool take_refused_put() { return g_put_refused.exchange(false); }

// Returns none for a null display, a missing extension, unreadable attributes or another pixel
// format; the handler is installed before any attach can be refused.
std::optional<WindowPixelPut> WindowPixelPut::for_window(void* display, unsigned long drawable) {
  auto* x = static_cast<Display*>(display);
  if (x == nullptr || XShmQueryExtension(x) == False) return std::nullopt;
  XWindowAttributes window{};
  if (XGetWindowAttributes(x, drawable, &window) == 0 || !takes_window_order(x, window)) {
    return std::nullopt;
  }
  catch_shared_memory_refusals(display);
  return WindowPixelPut(display, drawable, window.visual, window.depth);
}

WindowPixelPut::WindowPixelPut(void* display, unsigned long drawable, void* visual, int depth)
    : display_(display), drawable_(drawable), visual_(visual), depth_(depth) {
  auto* x = static_cast<Display*>(display_);
  XGCValues values{};
  values.graphics_exposures = False;
  // With graphics exposures off, the server sends no exposure events for requests on this GC.
  gc_ = XCreateGC(x, drawable_, GCGraphicsExposures, &values);
}

WindowPixelPut::~WindowPixelPut() {
  // A moved-from object has a null display and owns nothing.
  if (display_ == nullptr) return;
  if (attached_) detach(*attached_);
  if (gc_ != nullptr) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
}

WindowPixelPut::WindowPixelPut(WindowPixelPut&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)),
      drawable_(other.drawable_),
      visual_(other.visual_),
      depth_(other.depth_),
      gc_(std::exchange(other.gc_, nullptr)),
      attached_(std::exchange(other.attached_, std::nullopt)),
      refused_(std::move(other.refused_)) {}

WindowPixelPut& WindowPixelPut::operator=(WindowPixelPut&& other) noexcept {
  if (this != &other) {
    // `dropped` takes the old segment and GC and releases them when it leaves scope, after the new
    // fields are set.
    WindowPixelPut dropped(std::move(*this));
    display_ = std::exchange(other.display_, nullptr);
    drawable_ = other.drawable_;
    visual_ = other.visual_;
    depth_ = other.depth_;
    gc_ = std::exchange(other.gc_, nullptr);
    attached_ = std::exchange(other.attached_, std::nullopt);
    refused_ = std::move(other.refused_);
  }
  return *this;
}

// Tells the server to let go of the segment, frees the segment info and the image header, and
// resets the record to its defaults.
void WindowPixelPut::detach(Attached& attached) {
  auto* x = static_cast<Display*>(display_);
  auto* info = static_cast<XShmSegmentInfo*>(attached.info);
  auto* image = static_cast<XImage*>(attached.image);
  if (info != nullptr) {
    XShmDetach(x, info);
    delete info;
  }
  if (image != nullptr) {
    image->data = nullptr;  // the program's pages, not the image's to free
    XDestroyImage(image);
  }
  attached = {};
}

// Reuses the attachment while the segment id, width and height match. A negative id, or an id
// refused before, gives null with nothing attached.
const WindowPixelPut::Attached* WindowPixelPut::attached(const SourcePixels& pixels) {
  if (attached_ && attached_->segment_id == pixels.segment_id && attached_->width == pixels.width &&
      attached_->height == pixels.height) {
    return &*attached_;
  }
  if (pixels.segment_id < 0 ||
      std::find(refused_.begin(), refused_.end(), pixels.segment_id) != refused_.end()) {
    return nullptr;
  }
  // A new segment comes with new pixels: the server lets go of the last one.
  if (attached_) detach(*attached_);
  attached_.reset();
  auto* x = static_cast<Display*>(display_);
  auto info = std::make_unique<XShmSegmentInfo>();
  info->shmid = pixels.segment_id;
  // Read-only: the server may only read these pages.
  info->shmaddr = reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels.data));
  info->readOnly = True;
  XImage* image = XShmCreateImage(x, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_),
                                  ZPixmap, info->shmaddr, info.get(), pixels.width, pixels.height);
  if (image == nullptr) return nullptr;
  // The image's layout must match the pixels', or the segment is refused for good. Example: width
  // 1920 gives 7,680 bytes per line, so a stride of 7,712 is refused.
  if (image->bits_per_pixel != 32 ||
      static_cast<std::size_t>(image->bytes_per_line) != pixels.stride) {
    image->data = nullptr;
    XDestroyImage(image);
    refused_.push_back(pixels.segment_id);
    return nullptr;
  }
  // The flag is cleared before the attach; XSync waits for the server, so any attach error has
  // reached on_x_error before the flag is read.
  g_attach_refused = false;
  XShmAttach(x, info.get());
  XSync(x, False);
  if (g_attach_refused.exchange(false)) {
    // Another machine's server, or one not let in: nothing of this segment is put.
    image->data = nullptr;
    XDestroyImage(image);
    refused_.push_back(pixels.segment_id);
    return nullptr;
  }
  // The segment info's ownership moves into the record; detach deletes it.
  attached_ = Attached{pixels.segment_id, pixels.width, pixels.height, info.release(), image};
  return &*attached_;
}

// Returns false only when the segment cannot be attached. A refused put still returns true here
// and shows up in take_refused_put. Pieces with an empty window rectangle are skipped.
bool WindowPixelPut::put(const SourcePixels& pixels, std::span<const PutPiece> pieces) {
  const Attached* segment = attached(pixels);
  if (segment == nullptr) return false;
  auto* x = static_cast<Display*>(display_);
  auto* image = static_cast<XImage*>(segment->image);
  for (const PutPiece& piece : pieces) {
    if (piece.window.empty()) continue;
    XShmPutImage(x, drawable_, static_cast<GC>(gc_), image, piece.source_x, piece.source_y,
                 piece.window.x0, piece.window.y0, static_cast<unsigned>(piece.window.width()),
                 static_cast<unsigned>(piece.window.height()), False);
  }
  // The server reads the pages when it gets to the request: until it has, they stay as they are.
  XSync(x, False);
  return true;
}

}  // namespace hollesmirn::window_input
