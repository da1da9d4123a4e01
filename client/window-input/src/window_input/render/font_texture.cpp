#include "window_input/render/font_texture.hpp"

#include <GLES3/gl3.h>
#include <imgui_impl_opengl3.h>
#include <malloc.h>

#include <cstdint>
#include <vector>

#include "base/log/log.hpp"
#include "window_input/shared/log_targets.hpp"

namespace hollesmirn::window_input {
namespace {

// A one-channel texture of `width` × `height` (rows top first, or undefined without `pixels`),
// read as white with its coverage as alpha; left bound.
GLuint make_coverage_texture(int width, int height, const void* pixels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A glyph at the texture's edge must not pick up the opposite edge's texels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return name;
}

// Coverage rows top first, tightly packed, into the bound texture.
void put_rows(int x, int y, int width, int height, const void* coverage) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, coverage);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

ImTextureID texture_id(GLuint name) {
  return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(name));
}

}  // namespace

bool create_renderer_objects_without_font_texture() {
  // The renderer makes its font texture with its device objects, from the atlas it is given:
  // a one-pixel stand-in, whose texture goes again at once.
  ImFontAtlas stand_in;
  stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
  *stand_in.TexPixelsRGBA32 = 0xFFFFFFFFu;
  stand_in.TexWidth = 1;
  stand_in.TexHeight = 1;
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* const fonts = io.Fonts;
  io.Fonts = &stand_in;
  const bool created = ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts = fonts;
  return created;
}

FontTexture::~FontTexture() {
  if (texture_ != 0) {
    const GLuint name = texture_;
    glDeleteTextures(1, &name);
  }
}

bool FontTexture::refresh(ImFontAtlas& atlas, FontAtlasPatches& patches) {
  GLint last_texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
  bool changed = upload_atlas(atlas);
  if (texture_ != 0 && !patches.empty()) {
    if (patches.texture_height > height_) grow(atlas, patches.texture_height);
    glBindTexture(GL_TEXTURE_2D, texture_);
    for (const FontAtlasPatch& glyph : patches.glyphs) {
      if (glyph.x < 0 || glyph.y < 0 || glyph.x + glyph.width > width_ ||
          glyph.y + glyph.height > height_ ||
          glyph.coverage.size() != static_cast<std::size_t>(glyph.width) * glyph.height) {
        continue;  // the fonts keep their glyphs inside the texture: never reached
      }
      put_rows(glyph.x, glyph.y, glyph.width, glyph.height, glyph.coverage.data());
    }
    changed = true;
  }
  patches = FontAtlasPatches{};
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
  return changed;
}

bool FontTexture::upload_atlas(ImFontAtlas& atlas) {
  const bool has_pixels = atlas.TexPixelsAlpha8 != nullptr || atlas.TexPixelsRGBA32 != nullptr;
  if (atlas.IsBuilt() && !has_pixels && texture_ != 0) return false;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // Builds the atlas when it is not built, or lost its pixels before they were uploaded.
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr) return false;

  if (texture_ != 0) {
    const GLuint old = texture_;
    glDeleteTextures(1, &old);
  }
  texture_ = make_coverage_texture(width, height, pixels);
  width_ = width;
  height_ = height;
  atlas.SetTexID(texture_id(texture_));
  atlas.ClearTexData();
  // Building the atlas (and finding a fallback font before it) freed megabytes in the middle
  // of the heap, which the allocator would otherwise keep: this happens a few times a run.
  malloc_trim(0);
  return true;
}

// A taller texture with the old one's rows copied over on the GPU (its pixels are nowhere
// else) and the new rows emptied, so no glyph's edge filters in stray texels.
void FontTexture::grow(ImFontAtlas& atlas, int height) {
  const GLuint old = texture_;
  const GLuint grown = make_coverage_texture(width_, height, nullptr);
  const std::vector<std::uint8_t> empty(static_cast<std::size_t>(width_) * (height - height_));
  put_rows(0, height_, width_, height - height_, empty.data());

  GLint last_read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &last_read);
  GLuint reader = 0;
  glGenFramebuffers(1, &reader);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, reader);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, old, 0);
  if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width_, height_);
  } else {
    log::error(kLogTarget, "font texture not copied to its grown size");
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(last_read));
  glDeleteFramebuffers(1, &reader);
  glDeleteTextures(1, &old);
  texture_ = grown;
  height_ = height;
  atlas.SetTexID(texture_id(texture_));
}

}  // namespace hollesmirn::window_input
