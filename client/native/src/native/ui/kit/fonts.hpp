#pragma once
// The DejaVu Sans faces built into the program, loaded at the sizes the screens use with the
// characters the program's own texts use. Any other character joins the fonts that show it
// once some text does, taken from an installed fallback font where DejaVu lacks it: drawn a
// batch at a time off the UI thread, at most one batch in each tenth of a second, and added to
// the built atlas in place, without building it again. The added glyphs have a bound, past
// which a character shows as the replacement glyph. The font files are shared by every size,
// never copied. The toolkit's own font lacks the dashes, ellipsis, bullets, curly quotes and
// arrows we show.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "window_input/shared/font_atlas_patches.hpp"

namespace hollesmirn::native::ui {

enum class FontFace { Regular, Bold, Oblique };

// The toolkit's body text size; texts without a size of their own use it.
inline constexpr float kBodyTextSize = 15.0f;

// The most glyphs shown text can add to the fonts' atlas (one character in two fonts counts
// twice); past it a character shows as the replacement glyph. It holds the few thousand
// characters of everyday Chinese or Japanese text at a size or two, and keeps the texture
// within the 2048 rows every GLES 3 device takes.
inline constexpr std::size_t kMostAddedGlyphs = 4096;

// Fills and builds the atlas with every face and size, the regular body font first so it is
// the default, with the fixed characters; characters added to an earlier atlas are added to
// this one again once shown. Must run outside a frame; the renderer uploads the atlas before
// the next one.
void install_fonts(ImFontAtlas& atlas);

// Notes the characters of a text about to be shown, so those its font lacks are added to it
// between frames: the font asked for next (font() below), else the default one. Every widget
// notes its text; code that draws text itself calls this. A font that still drew one of them
// as its fallback glyph gets them too.
void note_shown_text(std::string_view text);

// Between frames, after the frame was rendered: hands the characters shown text lacked to the
// glyph maker, and takes its finished glyphs into the atlas's fonts, their pixels into
// `patches` (for the renderer to upload before the next frame); true when glyphs were added.
bool refresh_fonts(ImFontAtlas& atlas, window_input::FontAtlasPatches& patches);

// Characters given to fonts are not all in the atlas yet.
[[nodiscard]] bool glyphs_on_their_way();

// How many times glyphs were added to the atlas or it was filled: text measured since keeps
// its size.
[[nodiscard]] std::uint64_t fonts_filled();

// The installed font of `face` closest to `size`; the atlas default before install_fonts. The
// characters noted since the last call are taken to be drawn with it.
ImFont* font(FontFace face, float size);

}  // namespace hollesmirn::native::ui
