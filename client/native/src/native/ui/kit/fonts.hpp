#pragma once
// The DejaVu Sans faces built into the program, loaded at the sizes the screens use with the
// characters the program's own texts use. Any other character joins the fonts that show it
// once some text does, taken from an installed fallback font where DejaVu lacks it; the font
// files are shared by every size, never copied. The toolkit's own font lacks the dashes,
// ellipsis, bullets, curly quotes and arrows we show.

#include <imgui.h>

#include <cstdint>
#include <string_view>

namespace hollesmirn::native::ui {

enum class FontFace { Regular, Bold, Oblique };

// The toolkit's body text size; texts without a size of their own use it.
inline constexpr float kBodyTextSize = 15.0f;

// Fills and builds the atlas with every face and size, the regular body font first so it is
// the default, each with the characters it has shown so far. Must run outside a frame; the
// renderer uploads the atlas before the next one.
void install_fonts(ImFontAtlas& atlas);

// Notes the characters of a text about to be shown, so those its font lacks are added to it
// between frames: the font asked for next (font() below), else the default one. Every widget
// notes its text; code that draws text itself calls this. A font that still drew one of them
// as its fallback glyph gets them too.
void note_shown_text(std::string_view text);

// Between frames, after the frame was rendered: when shown text held characters its fonts
// lack, fills the atlas again with them and returns true.
bool refresh_fonts(ImFontAtlas& atlas);

// How many times the atlas was filled: text measured since then keeps its size.
[[nodiscard]] std::uint64_t fonts_filled();

// The installed font of `face` closest to `size`; the atlas default before install_fonts. The
// characters noted since the last call are taken to be drawn with it.
ImFont* font(FontFace face, float size);

}  // namespace hollesmirn::native::ui
