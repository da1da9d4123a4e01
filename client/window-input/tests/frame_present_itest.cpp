// Frames put into a real X window (Xvfb, OpenGL ES through Mesa's software GLX): only the
// rectangles a frame names reach the window, a new window size costs two swapped frames, and
// the program's own pixels go in beside them straight from its pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/desktop_library_leaks.hpp"
#include "support/xvfb_server.hpp"
#include "window_input/render/frame_present.hpp"

// Last: Xlib's macros (None, Bool ...) would clash with the names above.
#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/shm.h>

// LeakSanitizer's thread stopper crashed at this program's exit, after every case had passed,
// while the GL driver's rasteriser threads were still up; these cases check pixels, not leaks.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace hollesmirn::window_input {
namespace {

constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kBlue = 0x0000ff;
constexpr std::uint32_t kGreen = 0x00ff00;
constexpr std::uint32_t kWhite = 0xffffff;

// An SDL window with an OpenGL ES 3 context made the way the runner makes it (no EGL hint, so
// SDL goes through GLX), and an X connection of our own to read the window's pixels back.
class GlxWindow {
 public:
  explicit GlxWindow(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_VIDEO_X11_FORCE_EGL");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("present", 0, 0, 200, 150, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window_ == nullptr) return;
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr || SDL_GL_MakeCurrent(window_, context_) != 0) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    sdl_display_ = info.info.x11.display;
    xid_ = info.info.x11.window;
    reader_ = XOpenDisplay(display.c_str());
  }
  ~GlxWindow() {
    if (reader_ != nullptr) XCloseDisplay(reader_);
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  GlxWindow(const GlxWindow&) = delete;
  GlxWindow& operator=(const GlxWindow&) = delete;

  [[nodiscard]] bool ready() const { return reader_ != nullptr; }
  [[nodiscard]] SDL_Window* get() const { return window_; }

  // Lets the X server carry out what SDL's connection sent, and SDL take in its events.
  void settle() {
    XSync(sdl_display_, False);
    SDL_PumpEvents();
  }

  // Paints `rect` of the back buffer (the whole of it when empty) in `rgb`.
  void clear(std::uint32_t rgb, const PixelRect& rect = {}) const {
    if (!rect.empty()) {
      int h = 0;
      SDL_GL_GetDrawableSize(window_, nullptr, &h);
      glEnable(GL_SCISSOR_TEST);
      glScissor(rect.x0, h - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
    }
    glClearColor(static_cast<float>((rgb >> 16) & 0xff) / 255.0F,
                 static_cast<float>((rgb >> 8) & 0xff) / 255.0F,
                 static_cast<float>(rgb & 0xff) / 255.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }

  // How many of the window's pixels, as another X client reads them, differ from `rgb`
  // inside `inside` and from `outside` elsewhere.
  int wrong_pixels(int w, int h, std::uint32_t outside, std::uint32_t rgb = 0,
                   const PixelRect& inside = {}) {
    settle();
    XImage* image = XGetImage(reader_, xid_, 0, 0, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return w * h;
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool in = x >= inside.x0 && x < inside.x1 && y >= inside.y0 && y < inside.y1;
        const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffff;
        if (pixel != (in ? rgb : outside)) ++wrong;
      }
    }
    XDestroyImage(image);
    return wrong;
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  Display* sdl_display_ = nullptr;
  Display* reader_ = nullptr;
  Window xid_ = 0;
};

// A fresh Xvfb and window for each case.
class FramePresentX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(window_.ready()) << SDL_GetError();
    window_.settle();
  }

  test_support::XvfbServer server_;
  GlxWindow window_{server_.display()};
};

TEST_F(FramePresentX11, PutsOnlyTheNamedRectanglesAndSwapsOnceAfterANewSize) {
  int w = 0;
  int h = 0;
  SDL_GL_GetDrawableSize(window_.get(), &w, &h);
  ASSERT_EQ(w, 200);
  ASSERT_EQ(h, 150);

  FramePresenter presenter = FramePresenter::for_window(window_.get());
  ASSERT_EQ(presenter.kind(), FramePresenter::Kind::KeptCopy);

  // The first frame at a size is swapped: the back buffer is lost, once.
  window_.clear(kRed);
  presenter.present_whole(w, h);
  EXPECT_TRUE(presenter.take_lost_picture());
  EXPECT_FALSE(presenter.take_lost_picture());
  // From then on copied, and kept.
  window_.clear(kRed);
  presenter.present_whole(w, h);
  EXPECT_FALSE(presenter.take_lost_picture());
  EXPECT_EQ(window_.wrong_pixels(w, h, kRed), 0);

  // Only the rectangle named is put, not another one drawn beside it; it lies nearer the top
  // than the bottom, so that rows counted from the wrong end would show.
  const PixelRect rect{30, 20, 90, 60};
  window_.clear(kBlue, rect);
  window_.clear(kGreen, {120, 90, 180, 140});
  presenter.present({rect}, w, h);
  EXPECT_FALSE(presenter.take_lost_picture());
  EXPECT_EQ(window_.wrong_pixels(w, h, kRed, kBlue, rect), 0);

  // A new size: the first two frames are swapped (Mesa learns the size at a swap), then whole
  // frames reach all of it.
  SDL_SetWindowSize(window_.get(), 260, 180);
  window_.settle();
  SDL_GL_GetDrawableSize(window_.get(), &w, &h);
  ASSERT_EQ(w, 260);
  ASSERT_EQ(h, 180);
  window_.clear(kGreen);
  presenter.present_whole(w, h);
  EXPECT_TRUE(presenter.take_lost_picture());
  window_.clear(kGreen);
  presenter.present_whole(w, h);
  EXPECT_TRUE(presenter.take_lost_picture());
  window_.clear(kWhite);
  presenter.present_whole(w, h);
  EXPECT_FALSE(presenter.take_lost_picture());
  EXPECT_EQ(window_.wrong_pixels(w, h, kWhite), 0);
}

// A frame drawn at a size the window does not have yet (SDL may tell a new size before the
// window manager gives it): Mesa's buffer keeps the window's size and the put is refused. A
// refused put costs a swap, at which Mesa takes the window's size again; without it every later
// put would be refused and the window never show the picture.
TEST_F(FramePresentX11, SwapsAfterARefusedPutUntilTheFramesReachTheWindow) {
  FramePresenter presenter = FramePresenter::for_window(window_.get());
  ASSERT_EQ(presenter.kind(), FramePresenter::Kind::KeptCopy);
  window_.clear(kRed);
  presenter.present_whole(200, 150);
  EXPECT_TRUE(presenter.take_lost_picture());

  // Swapped at the new size, then put whole into a window that still has the old one.
  window_.clear(kGreen);
  presenter.present_whole(260, 180);
  EXPECT_TRUE(presenter.take_lost_picture());
  window_.clear(kGreen);
  presenter.present_whole(260, 180);
  window_.settle();
  EXPECT_TRUE(presenter.take_lost_picture()) << "the put was not refused";

  SDL_SetWindowSize(window_.get(), 260, 180);
  window_.settle();
  bool kept = false;
  for (int frame = 0; frame < 3 && !kept; ++frame) {
    window_.clear(kWhite);
    presenter.present_whole(260, 180);
    window_.settle();
    kept = !presenter.take_lost_picture();
  }
  EXPECT_TRUE(kept) << "every put refused";
  EXPECT_EQ(window_.wrong_pixels(260, 180, kWhite), 0);
}

// The program's pixels in a System V segment reach the window piece by piece, each from its own
// place in them; pixels the X server cannot map are refused and nothing is put.
TEST_F(FramePresentX11, PutsTheProgramsPixelsStraightFromItsPages) {
  FramePresenter presenter = FramePresenter::for_window(window_.get());
  ASSERT_TRUE(presenter.puts_pixels());
  window_.clear(kRed);
  presenter.present_whole(200, 150);
  window_.clear(kRed);
  presenter.present_whole(200, 150);
  EXPECT_FALSE(presenter.swaps_next(200, 150));

  // 64 x 32 pixels, blue, green, red, unused: green but for a blue block at (8, 4)-(28, 14).
  constexpr std::uint32_t kWidth = 64;
  constexpr std::uint32_t kHeight = 32;
  const int id = shmget(IPC_PRIVATE, kWidth * kHeight * 4, IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  auto* pixels = static_cast<std::uint8_t*>(shmat(id, nullptr, 0));
  shmctl(id, IPC_RMID, nullptr);
  ASSERT_NE(pixels, reinterpret_cast<std::uint8_t*>(-1));
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const bool blue = x >= 8 && x < 28 && y >= 4 && y < 14;
      std::uint8_t* px = pixels + (std::size_t{y} * kWidth + x) * 4;
      px[0] = blue ? 0xff : 0;
      px[1] = blue ? 0 : 0xff;
      px[2] = 0;
    }
  }
  const SourcePixels source{pixels, kWidth, kHeight, kWidth * 4, id};
  const PutPiece pieces[] = {{8, 4, {30, 20, 50, 30}}};
  EXPECT_TRUE(presenter.put_pixels(source, pieces));
  EXPECT_EQ(window_.wrong_pixels(200, 150, kRed, kBlue, {30, 20, 50, 30}), 0);

  SourcePixels unmapped = source;
  unmapped.segment_id = -1;
  const PutPiece elsewhere[] = {{0, 0, {100, 100, 164, 132}}};
  EXPECT_FALSE(presenter.put_pixels(unmapped, elsewhere));
  EXPECT_EQ(window_.wrong_pixels(200, 150, kRed, kBlue, {30, 20, 50, 30}), 0);
  shmdt(pixels);
}

}  // namespace
}  // namespace hollesmirn::window_input
