#pragma once
// Carries the toolkit's platform output of one frame to the window, the clipboard and the
// browser.

#include "window_input/input/window_input_adapter.hpp"
#include "window_input/shared/platform_output.hpp"
#include "window_input/window_system/window_surface.hpp"

namespace hollesmirn::window_input {

// `frame_had_input`: the frame just drawn had at least one input event (the input-method
// area is then sent again even when unchanged).
void apply_platform_output(WindowInputAdapter& adapter, WindowSurface& window,
                           const PlatformOutput& output, bool frame_had_input);

}  // namespace hollesmirn::window_input
