#pragma once
// The DejaVu Sans faces built into the program, loaded at the sizes the screens use, with the
// characters they lack taken from an installed fallback font once some text shows them. The
// toolkit's own font lacks the dashes, ellipsis, bullets, curly quotes and arrows we show.

#include <imgui.h>

#include <cstdint>
#include <string_view>

namespace hollesmirn::native::ui {

enum class FontFace { Regular, Bold, Oblique };

// The toolkit's body text size; texts without a size of their own use it.
inline constexpr float kBodyTextSize = 15.0f;

// Fills the atlas with every face and size, the regular body font first so it is the default,
// with the characters shown so far. Must run outside a frame; the atlas is built and uploaded
// again before the next one.
void install_fonts(ImFontAtlas& atlas);

// Notes the characters of a text about to be shown, so those the atlas lacks are added to it
// between frames. Every widget notes its text; code that draws text itself calls this.
void note_shown_text(std::string_view text);

// Between frames: when shown text held characters the atlas lacks, fills the atlas again with
// them (it then needs building) and returns true.
bool refresh_fonts(ImFontAtlas& atlas);

// How many times the atlas was filled: text measured since then keeps its size.
[[nodiscard]] std::uint64_t fonts_filled();

// The installed font of `face` closest to `size`; the atlas default before install_fonts.
ImFont* font(FontFace face, float size);

}  // namespace hollesmirn::native::ui
