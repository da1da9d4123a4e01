// The viewer's texture path on the GPU the client gets here (Mesa llvmpipe through EGL, no
// display: SDL's offscreen driver): from "the last byte of an update is in the framebuffer"
// to "the texture holds it", glFinish included, so that no work is left queued.
//   FullScreenStrips   a full 1920x1080 update as Xvnc sends it: 32 full-width strips
//   FullScreenOneRect  the same area as one dirty rectangle
//   FirstFrame         no texture yet (start, resize): the whole image in one glTexImage2D
//   PartialUpdate      a scrolled terminal and a moved window's edges (8 small rectangles)
//   UploadAndDraw      FullScreenStrips plus drawing the texture over a 1080p surface
//   ViewerFrame        FullScreenStrips plus the frame the viewer draws with it: the toolkit's
//                      renderer paints the black panel and the desktop image over it, opaque
//   ViewerFrameBlended the same frame with the image blended over the panel, as it once was
//   Memcpy             a plain copy of a 1080p image: the floor of an upload
// all_threads_cpu_us is the CPU time of all threads (llvmpipe's rasteriser threads too) per
// iteration, steadier than the wall time on a loaded machine.
// Each iteration blits the update into the framebuffer untimed (it arrives on the pump
// thread in the client); only the surface's upload (the draw step's move of new pixels when
// they go through the texture) and glFinish are timed (manual time).
#include <GLES3/gl3.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../client/core/tests/zrle_rect_decoder.hpp"
#include "core/rfb/framebuffer.hpp"
#include "native/viewer/viewer_picture.hpp"
#include "window_input/render/pixel_surface.hpp"
#include "window_input/render/texture_upload.hpp"

namespace {

namespace core = hollesmirn::core;
namespace native = hollesmirn::native;
namespace wi = hollesmirn::window_input;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
// Xvnc cuts a large update into strips of at most 65,536 pixels.
constexpr std::uint32_t kXvncStripHeight = 65536 / kWidth;

// A scroll in an xterm and a window moved by a few pixels, as one incremental update of the
// recorded desktop scene.
constexpr core::rfb::DirtyRect kPartialRects[] = {
    {96, 120, 648, 101}, {96, 221, 648, 101},  {96, 322, 648, 100}, {1472, 640, 64, 7},
    {1440, 647, 96, 4},  {1440, 651, 128, 99}, {1440, 750, 96, 4},  {1472, 754, 64, 7},
};

// SDL video, a 1080p offscreen window and a current GLES 3 context, for the whole program.
class GpuContext {
 public:
  static GpuContext& get() {
    static GpuContext context;
    return context;
  }
  [[nodiscard]] bool ready() const { return context_ != nullptr; }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] const std::string& renderer() const { return renderer_; }

 private:
  GpuContext() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error_ = SDL_GetError();
      return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    // As the runner asks: a depth buffer would keep llvmpipe from dropping covered drawing.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    window_ = SDL_CreateWindow("viewer upload", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (window_ == nullptr) {
      error_ = SDL_GetError();
      return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr || SDL_GL_MakeCurrent(window_, context_) != 0) {
      error_ = SDL_GetError();
      context_ = nullptr;
      return;
    }
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    renderer_ = name != nullptr ? name : "unknown";
  }
  // Left to process exit: textures made by the benchmarks are gone with their states first.
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::string error_;
  std::string renderer_;
};

bool gpu_ready(benchmark::State& state) {
  GpuContext& gpu = GpuContext::get();
  if (!gpu.ready()) {
    state.SkipWithError(("no GLES 3 context: " + gpu.error()).c_str());
    return false;
  }
  state.SetLabel(gpu.renderer());
  return true;
}

// A decoded rectangle of a colour that changes with `seed`, so that no upload repeats the last.
core::rfb::DecodedRect decoded_rect(const core::rfb::DirtyRect& area, std::uint8_t seed) {
  core::rfb::DecodedRect rect;
  rect.x = static_cast<std::uint16_t>(area.x);
  rect.y = static_cast<std::uint16_t>(area.y);
  rect.w = static_cast<std::uint16_t>(area.w);
  rect.h = static_cast<std::uint16_t>(area.h);
  rect.pixels.resize(std::size_t{area.w} * area.h * 4);
  for (std::size_t i = 0; i < rect.pixels.size(); ++i) {
    rect.pixels[i] = static_cast<std::uint8_t>(i * 7 + seed);
  }
  return rect;
}

std::vector<core::rfb::DirtyRect> xvnc_strips() {
  std::vector<core::rfb::DirtyRect> strips;
  for (std::uint32_t y = 0; y < kHeight; y += kXvncStripHeight) {
    strips.push_back({0, y, kWidth, std::min(kXvncStripHeight, kHeight - y)});
  }
  return strips;
}

// Two decoded versions of an update, blitted in turn.
struct Update {
  explicit Update(const std::vector<core::rfb::DirtyRect>& areas) {
    for (std::uint8_t seed = 0; seed < 2; ++seed) {
      for (const core::rfb::DirtyRect& area : areas)
        versions[seed].push_back(decoded_rect(area, seed));
    }
  }
  std::vector<core::rfb::DecodedRect> versions[2];
  std::uint64_t pixels() const {
    std::uint64_t sum = 0;
    for (const core::rfb::DecodedRect& rect : versions[0]) sum += std::uint64_t{rect.w} * rect.h;
    return sum;
  }
};

// Something drawn with the texture after each upload, inside the timed span.
class Drawer {
 public:
  Drawer() = default;
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;
  virtual ~Drawer() = default;
  virtual void draw(const wi::Texture& texture) = 0;
};

// Draws a texture over the whole surface with a shader of its own, no blending.
class QuadDrawer final : public Drawer {
 public:
  QuadDrawer() {
    const char* vertex = R"(#version 300 es
      out vec2 uv;
      void main() {
        vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
        uv = corner;
        gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
      })";
    const char* fragment = R"(#version 300 es
      precision mediump float;
      uniform sampler2D image;
      in vec2 uv;
      out vec4 colour;
      void main() { colour = texture(image, uv); })";
    program_ = glCreateProgram();
    for (const auto& [kind, source] :
         {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint shader = glCreateShader(kind);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    linked_ = linked == GL_TRUE;
    glGenVertexArrays(1, &vertex_array_);
  }
  ~QuadDrawer() override {
    glDeleteVertexArrays(1, &vertex_array_);
    glDeleteProgram(program_);
  }
  [[nodiscard]] bool linked() const { return linked_; }

  void draw(const wi::Texture& texture) override {
    glViewport(0, 0, kWidth, kHeight);
    glUseProgram(program_);
    glBindVertexArray(vertex_array_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.gl_name());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

 private:
  GLuint program_ = 0;
  GLuint vertex_array_ = 0;
  bool linked_ = false;
};

// CPU time of every thread of the process (llvmpipe renders on threads of its own).
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

enum class ImageDrawing : std::uint8_t { Opaque, Blended };

// The viewer's frame through the toolkit and its OpenGL ES 3 renderer, as the client draws it:
// a clear, a full-surface window filled black (the viewer panel), the desktop image over it.
class ViewerFrameDrawer final : public Drawer {
 public:
  explicit ViewerFrameDrawer(ImageDrawing drawing)
      : drawing_(drawing), context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0F / 30.0F;
    ready_ = ImGui_ImplOpenGL3_Init("#version 300 es");
  }
  ~ViewerFrameDrawer() override {
    if (ready_) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context_);
  }
  [[nodiscard]] bool ready() const { return ready_; }

  void draw(const wi::Texture& texture) override {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    ImGui::Begin("viewer", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImVec2 max(kWidth, kHeight);
    if (drawing_ == ImageDrawing::Opaque) {
      wi::add_opaque_image(painter, texture.imgui_id(), ImVec2(0, 0), max, ImVec2(0, 0),
                           ImVec2(1, 1));
    } else {
      painter.AddImage(texture.imgui_id(), ImVec2(0, 0), max);
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::Render();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.08F, 0.08F, 0.08F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

 private:
  ImageDrawing drawing_;
  ImGuiContext* context_;
  bool ready_ = false;
};

enum class Start : std::uint8_t { WithTexture, WithoutTexture };

// The framebuffer's changes into the surface's texture, as the draw step moves them when they
// go through the GPU.
hollesmirn::Expected<void, wi::TextureError> upload(wi::PixelSurface& surface) {
  hollesmirn::Expected<void, wi::TextureError> result;
  surface.source().take_changes(
      [&](const wi::SourcePixels& pixels, const wi::SourceChanges& changes) {
        if (auto uploaded = surface.upload(pixels, changes); !uploaded) {
          result = hollesmirn::unexpected(uploaded.error());
        }
      });
  return result;
}

void run_upload(benchmark::State& state, const std::vector<core::rfb::DirtyRect>& areas,
                Start start, Drawer* drawer) {
  if (!gpu_ready(state)) return;
  const Update update(areas);
  auto shared = core::rfb::make_shared_framebuffer(kWidth, kHeight);
  const auto new_surface = [&] {
    return std::make_unique<wi::PixelSurface>(
        std::make_shared<native::FramebufferPixels>(shared, nullptr));
  };
  std::unique_ptr<wi::PixelSurface> surface = new_surface();
  if (!upload(*surface) || surface->texture() == nullptr) {
    state.SkipWithError("first upload failed");
    return;
  }
  std::size_t version = 0;
  double process_cpu = 0.0;
  for (auto _ : state) {
    {
      std::lock_guard lock(shared->mutex);
      for (const core::rfb::DecodedRect& rect : update.versions[version]) {
        core::rfb::blit_decoded_rect(shared->framebuffer, rect);
      }
    }
    version ^= 1U;
    if (start == Start::WithoutTexture) surface = new_surface();
    glFinish();  // nothing of the last iteration left in flight

    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = process_cpu_seconds();
    auto uploaded = upload(*surface);
    if (drawer != nullptr && surface->texture() != nullptr) drawer->draw(*surface->texture());
    glFinish();
    const auto took = std::chrono::steady_clock::now() - started;
    process_cpu += process_cpu_seconds() - cpu_started;

    if (!uploaded) {
      state.SkipWithError(std::string(wi::texture_error_text(uploaded.error())).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  const std::uint64_t pixels = update.pixels();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels * 4));
  state.counters["rects"] = static_cast<double>(areas.size());
  state.counters["Mpixel"] = static_cast<double>(pixels) / 1e6;
  // On a loaded machine the wall time swings with the scheduler; the CPU taken does not.
  state.counters["all_threads_cpu_us"] =
      benchmark::Counter(process_cpu * 1e6 / static_cast<double>(state.iterations()));
}

void FullScreenStrips(benchmark::State& state) {
  run_upload(state, xvnc_strips(), Start::WithTexture, nullptr);
}

void FullScreenOneRect(benchmark::State& state) {
  run_upload(state, {{0, 0, kWidth, kHeight}}, Start::WithTexture, nullptr);
}

void FirstFrame(benchmark::State& state) {
  run_upload(state, {{0, 0, kWidth, kHeight}}, Start::WithoutTexture, nullptr);
}

void PartialUpdate(benchmark::State& state) {
  run_upload(state, {std::begin(kPartialRects), std::end(kPartialRects)}, Start::WithTexture,
             nullptr);
}

void UploadAndDraw(benchmark::State& state) {
  if (!gpu_ready(state)) return;
  QuadDrawer drawer;
  if (!drawer.linked()) {
    state.SkipWithError("the drawing program did not link");
    return;
  }
  run_upload(state, xvnc_strips(), Start::WithTexture, &drawer);
}

void run_viewer_frame(benchmark::State& state, ImageDrawing drawing) {
  if (!gpu_ready(state)) return;
  ViewerFrameDrawer drawer(drawing);
  if (!drawer.ready()) {
    state.SkipWithError("the toolkit's renderer did not start");
    return;
  }
  run_upload(state, xvnc_strips(), Start::WithTexture, &drawer);
}

void ViewerFrame(benchmark::State& state) { run_viewer_frame(state, ImageDrawing::Opaque); }

void ViewerFrameBlended(benchmark::State& state) { run_viewer_frame(state, ImageDrawing::Blended); }

void Memcpy(benchmark::State& state) {
  const std::size_t bytes = std::size_t{kWidth} * kHeight * 4;
  const std::vector<std::uint8_t> source(bytes, 0x5a);
  std::vector<std::uint8_t> target(bytes);
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::ClobberMemory();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(FullScreenStrips)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScreenOneRect)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PartialUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(UploadAndDraw)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ViewerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ViewerFrameBlended)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
