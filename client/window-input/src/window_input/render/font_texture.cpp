#include "window_input/render/font_texture.hpp"

#include <GLES3/gl3.h>
#include <imgui_impl_opengl3.h>
#include <malloc.h>

#include <cstdint>

namespace hollesmirn::window_input {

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

bool FontTexture::refresh(ImFontAtlas& atlas) {
  const bool has_pixels = atlas.TexPixelsAlpha8 != nullptr || atlas.TexPixelsRGBA32 != nullptr;
  if (atlas.IsBuilt() && !has_pixels && texture_ != 0) return false;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // Builds the atlas when it is not built, or lost its pixels before they were uploaded.
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr) return false;

  GLuint name = texture_;
  if (name == 0) glGenTextures(1, &name);
  texture_ = name;
  GLint last_texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));

  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(name)));
  atlas.ClearTexData();
  // Building the atlas (and finding a fallback font before it) freed megabytes in the middle
  // of the heap, which the allocator would otherwise keep: this happens a few times a run.
  malloc_trim(0);
  return true;
}

}  // namespace hollesmirn::window_input
