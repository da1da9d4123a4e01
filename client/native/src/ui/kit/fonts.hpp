#pragma once
// The DejaVu Sans faces built into the program, loaded at the sizes the screens use. The
// toolkit's own font lacks the dashes, ellipsis, bullets, curly quotes and arrows we show.

#include <imgui.h>

namespace hollesmirn::native::ui {

enum class FontFace { Regular, Bold, Oblique };

// The toolkit's body text size; texts without a size of their own use it.
inline constexpr float kBodyTextSize = 15.0f;

// Adds every face and size to the atlas, the regular body font first so it is the default.
// Must run before the renderer builds the atlas texture.
void install_fonts(ImFontAtlas& atlas);

// The installed font of `face` closest to `size`; the atlas default before install_fonts.
ImFont* font(FontFace face, float size);

}  // namespace hollesmirn::native::ui
