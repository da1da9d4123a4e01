#include "window_input/render/image_copy.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "window_input/render/command_shape.hpp"
#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::window_input {
namespace {

// How far from a whole pixel, and from one texel a pixel, an image may lie and still be copied.
constexpr float kPixelTolerance = 0.01F;

std::optional<int> whole(float value) {
  const float rounded = std::round(value);
  if (std::fabs(value - rounded) > kPixelTolerance) return std::nullopt;
  return static_cast<int>(rounded);
}

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Where the image's quad lands in window pixels and which texel it starts at, when it shows
// one texel a pixel on whole pixels; else none.
std::optional<ImageCopies::Copy> texel_for_pixel(const ImDrawData& draw_data,
                                                 const ImDrawList& list, const ImDrawCmd& cmd,
                                                 const WindowOrderTexture& texture) {
  const CommandShape shape = command_shape(list, cmd);
  if (!shape.linear) return std::nullopt;
  const ImVec2 off = draw_data.DisplayPos;
  const ImVec2 scale = draw_data.FramebufferScale;
  const auto x0 = whole((shape.pos_min.x - off.x) * scale.x);
  const auto y0 = whole((shape.pos_min.y - off.y) * scale.y);
  const auto x1 = whole((shape.pos_max.x - off.x) * scale.x);
  const auto y1 = whole((shape.pos_max.y - off.y) * scale.y);
  const auto u0 = whole(shape.uv_min.x * static_cast<float>(texture.width));
  const auto v0 = whole(shape.uv_min.y * static_cast<float>(texture.height));
  const auto u1 = whole(shape.uv_max.x * static_cast<float>(texture.width));
  const auto v1 = whole(shape.uv_max.y * static_cast<float>(texture.height));
  if (!x0 || !y0 || !x1 || !y1 || !u0 || !v0 || !u1 || !v1) return std::nullopt;
  if (*x1 - *x0 != *u1 - *u0 || *y1 - *y0 != *v1 - *v0) return std::nullopt;
  if (*u0 < 0 || *v0 < 0 || *u1 > static_cast<int>(texture.width) ||
      *v1 > static_cast<int>(texture.height)) {
    return std::nullopt;
  }
  ImageCopies::Copy copy;
  copy.texture = texture.name;
  copy.texel_x = *u0;
  copy.texel_y = *v0;
  copy.window = {*x0, *y0, *x1, *y1};
  return copy;
}

// Runs in place of the image's quad, with the renderer's state around it left as it was.
void copy_image(const ImDrawList* /*list*/, const ImDrawCmd* cmd) {
  const auto& copy = *static_cast<const ImageCopies::Copy*>(cmd->UserCallbackData);
  const ImDrawData& draw_data = *copy.draw_data;
  const int height = renderer_height(draw_data);
  const PixelRect window{
      0, 0, static_cast<int>(draw_data.DisplaySize.x * draw_data.FramebufferScale.x), height};
  // The renderer's scissor for the quad, applied here to the copy itself: a scissored blit is
  // not a plain copy for the driver.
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
  glBlitFramebuffer(from_x, from_y, from_x + (to.x1 - to.x0), from_y + (to.y1 - to.y0), to.x0,
                    height - to.y0, to.x1, height - to.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glEnable(GL_SCISSOR_TEST);
  // Left attached, a texture deleted later would live on in the framebuffer object.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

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

ImageCopies::ImageCopies(ImDrawData& draw_data, ImageCopySource& source) {
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    ImDrawList& list = *draw_data.CmdLists[n];
    for (int i = 1; i < list.CmdBuffer.Size; ++i) {
      ImDrawCmd& cmd = list.CmdBuffer[i];
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0 ||
          !starts_opaque_drawing(list.CmdBuffer[i - 1].UserCallback)) {
        continue;
      }
      const std::optional<WindowOrderTexture> texture = window_order_texture(cmd.GetTexID());
      if (!texture) continue;
      std::optional<Copy> copy = texel_for_pixel(draw_data, list, cmd, *texture);
      if (!copy) continue;
      copy->command = &cmd;
      copy->draw_data = &draw_data;
      copy->source = &source;
      copies_.push_back(*copy);
    }
  }
  // The callbacks point into the list only once it no longer grows.
  for (Copy& copy : copies_) {
    copy.command->UserCallback = copy_image;
    copy.command->UserCallbackData = &copy;
  }
}

ImageCopies::~ImageCopies() {
  for (Copy& copy : copies_) {
    copy.command->UserCallback = nullptr;
    copy.command->UserCallbackData = nullptr;
  }
}

}  // namespace hollesmirn::window_input
