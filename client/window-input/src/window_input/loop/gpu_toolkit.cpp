/*
 * Starts an OpenGL ES 3 context on an SDL window, then a Dear ImGui context with its OpenGL3
 * renderer, and ends them in the reverse order. start fills a GpuToolkit one step at a time and
 * returns the first failure as a RunnerError; the partly started object is then destroyed, and its
 * destructor ends only what its fields show was started. request_gles3_context has to run before
 * the window is created.
 */
#include "window_input/loop/gpu_toolkit.hpp"

#include <imgui_impl_opengl3.h>

#include "base/log/log.hpp"
#include "window_input/input/imgui_feed.hpp"
#include "window_input/render/font_texture.hpp"
#include "window_input/shared/log_targets.hpp"

namespace hollesmirn::window_input {

void request_gles3_context() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

Expected<std::unique_ptr<GpuToolkit>, RunnerError> GpuToolkit::start(SDL_Window* window) {
  // The constructor is private, so the object is made with new; the unique_ptr destroys it on
  // every early error return.
  std::unique_ptr<GpuToolkit> started(new GpuToolkit());
  started->gl_context_ = SDL_GL_CreateContext(window);
  if (started->gl_context_ == nullptr) {
    return unexpected(RunnerError{RunnerErrorKind::GpuContext, SDL_GetError()});
  }
  if (SDL_GL_MakeCurrent(window, started->gl_context_) != 0) {
    return unexpected(RunnerError{RunnerErrorKind::GpuContext, SDL_GetError()});
  }
  // An interval of 1 ties buffer swaps to the display's refresh; when it is refused, this is only
  // logged and frames still run.
  if (SDL_GL_SetSwapInterval(1) != 0) {
    log::debug(kLogTarget, "vertical sync unavailable", {{"error", SDL_GetError()}});
  }

  IMGUI_CHECKVERSION();
  started->imgui_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // With no ini or log file name, ImGui writes no settings or log file to disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendPlatformName = "hollesmirn_window_input";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  install_key_map(io);
  if (!ImGui_ImplOpenGL3_Init("#version 300 es")) {
    return unexpected(RunnerError{RunnerErrorKind::Renderer, "OpenGL3 renderer did not start"});
  }
  // Set before the next check, so the destructor shuts the renderer down even when its objects
  // fail to be created.
  started->renderer_started_ = true;
  if (!create_renderer_objects_without_font_texture()) {
    return unexpected(RunnerError{RunnerErrorKind::Renderer, "OpenGL3 renderer did not start"});
  }
  // The frame drawer hands each vertex range to the renderer as a list of its own.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  return started;
}

GpuToolkit::~GpuToolkit() {
  // The renderer ends first, then the ImGui context, then the GL context it drew on.
  if (renderer_started_) ImGui_ImplOpenGL3_Shutdown();
  if (imgui_ != nullptr) ImGui::DestroyContext(imgui_);
  if (gl_context_ != nullptr) SDL_GL_DeleteContext(gl_context_);
}

}  // namespace hollesmirn::window_input
