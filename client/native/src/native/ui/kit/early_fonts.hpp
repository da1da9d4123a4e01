#pragma once
// The first fonts, built on a thread of their own while the window system and the GL driver
// start, which takes longer: the atlas is ready when the toolkit is, and the first frame does
// not wait for it. The builder thread has the font state to itself until it is joined.

#include <imgui.h>

namespace hollesmirn::native::ui {

// At program start, before anything else uses the fonts. Without a thread to spare, the fonts
// are built when the toolkit takes them.
void start_building_fonts();

// On the UI thread, before the toolkit's context is made: the toolkit's allocator counts into
// the current context, so the builder must be done by then.
void finish_building_fonts();

// The atlas built early becomes the toolkit's (the context owns and frees it); without one the
// toolkit's own atlas is filled now.
void install_first_fonts(ImGuiIO& io);

}  // namespace hollesmirn::native::ui
