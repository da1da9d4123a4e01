#pragma once
// The installed font that draws what the built-in DejaVu faces lack (CJK above all), found
// through fontconfig and read once.

#include <cstdint>
#include <span>

namespace hollesmirn::native::ui {

struct FallbackFont {
  std::span<const std::uint8_t> data;  // the whole file
  int face_index = 0;                  // the face within a font collection
};

// A font covering Chinese, Japanese and Korean text, read on the first call; empty data when
// fontconfig knows none or it cannot be read. UI thread only.
[[nodiscard]] FallbackFont fallback_font();

}  // namespace hollesmirn::native::ui
