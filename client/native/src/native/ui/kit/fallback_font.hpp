#pragma once
// The installed font that draws what the built-in DejaVu faces lack (CJK above all), found
// through fontconfig once.

#include <cstdint>
#include <vector>

namespace hollesmirn::native::ui {

struct FallbackFont {
  std::vector<std::uint8_t> data;  // the whole file
  int face_index = 0;              // the face within a font collection
};

// A font covering Chinese, Japanese and Korean text, read from its file at each call (the file
// is looked up through fontconfig once); empty data when fontconfig knows none or it cannot be
// read. The glyphs are drawn from the bytes, which are then let go. Any thread.
[[nodiscard]] FallbackFont read_fallback_font();

}  // namespace hollesmirn::native::ui
