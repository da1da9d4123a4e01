#include "window_input/render/image_copy.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>

#include "window_input/render/frame_damage.hpp"

namespace hollesmirn::window_input {
namespace {

// Runs in place of the copy's command, with the renderer's state around it left as it was.
void copy_texels(const ImDrawList* /*list*/, const ImDrawCmd* cmd) {
  const auto& copy = *static_cast<const ImageCopies::Copy*>(cmd->UserCallbackData);
  const ImDrawData& draw_data = *copy.draw_data;
  const int height = renderer_height(draw_data);
  const PixelRect window{
      0, 0, static_cast<int>(draw_data.DisplaySize.x * draw_data.FramebufferScale.x), height};
  // The renderer's scissor for a quad of the copy, applied here to the copy itself: a scissored
  // blit is not a plain copy for the driver.
  const PixelRect to =
      intersection(intersection(copy.window, renderer_scissor(draw_data, cmd->ClipRect)), window);
  if (to.empty()) return;
  const int from_x = copy.texel_x + (to.x0 - copy.window.x0);
  const int from_y = copy.texel_y + (to.y0 - copy.window.y0);
  const GLuint framebuffer = copy.source->framebuffer();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy.texture, 0);
  glDisable(GL_SCISSOR_TEST);
  // Texture rows run from the image's top, the window's from its bottom.
  glBlitFramebuffer(from_x, from_y, from_x + to.width(), from_y + to.height(), to.x0,
                    height - to.y0, to.x1, height - to.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glEnable(GL_SCISSOR_TEST);
  // Left attached, a texture deleted later would live on in the framebuffer object.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// A copy whose pixels the window has already.
void copy_nothing(const ImDrawList* /*list*/, const ImDrawCmd* /*cmd*/) {}

}  // namespace

ImageCopySource::~ImageCopySource() {
  if (framebuffer_ != 0 && SDL_GL_GetCurrentContext() != nullptr) {
    const GLuint name = framebuffer_;
    glDeleteFramebuffers(1, &name);
  }
}

std::uint32_t ImageCopySource::framebuffer() {
  if (framebuffer_ == 0) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    framebuffer_ = name;
  }
  return framebuffer_;
}

ImageCopies::ImageCopies(ImDrawData& draw_data, const FrameImages& images, ImageCopySource& source,
                         const std::vector<const PixelSurface*>& put_straight) {
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    for (ImDrawCmd& cmd : draw_data.CmdLists[n]->CmdBuffer) {
      const PixelCopy* copy = images.copy_of(cmd);
      if (copy == nullptr) continue;
      marker_ = cmd.UserCallback;
      Copy planned{&cmd, cmd.UserCallbackData, &draw_data,      &source,
                   0,    copy->source.x0,      copy->source.y0, copy->window};
      const bool straight = std::find(put_straight.begin(), put_straight.end(),
                                      copy->surface.get()) != put_straight.end();
      const Texture* texture = copy->surface->texture();
      if (!straight && texture != nullptr) planned.texture = texture->gl_name();
      copies_.push_back(planned);
    }
  }
  // The callbacks point into the list only once it no longer grows.
  for (Copy& copy : copies_) {
    copy.command->UserCallback = copy.texture != 0 ? copy_texels : copy_nothing;
    copy.command->UserCallbackData = &copy;
  }
}

ImageCopies::~ImageCopies() {
  for (Copy& copy : copies_) {
    copy.command->UserCallback = marker_;
    copy.command->UserCallbackData = copy.marker;
  }
}

}  // namespace hollesmirn::window_input
