#pragma once
// The window's OpenGL ES 3 context and, on it, the toolkit with its renderer, started together
// and ended in the reverse order. UI thread.

#include <SDL.h>
#include <imgui.h>

#include <memory>

#include "base/util/expected.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::window_input {

// Asks SDL for an OpenGL ES 3 context without depth or stencil; before the window is made.
void request_gles3_context();

class GpuToolkit {
 public:
  // Makes the window's context current (with vertical sync where offered) and starts the
  // toolkit, its renderer and the renderer's objects but the font texture.
  [[nodiscard]] static Expected<std::unique_ptr<GpuToolkit>, RunnerError> start(SDL_Window* window);

  GpuToolkit(const GpuToolkit&) = delete;
  GpuToolkit& operator=(const GpuToolkit&) = delete;
  ~GpuToolkit();

  [[nodiscard]] ImGuiContext& imgui() { return *imgui_; }

 private:
  GpuToolkit() = default;

  SDL_GLContext gl_context_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  bool renderer_started_ = false;
};

}  // namespace hollesmirn::window_input
