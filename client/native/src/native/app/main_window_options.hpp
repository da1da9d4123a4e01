#pragma once
// How the main window is created.

#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::native {

inline constexpr const char* kApplicationTitle = "Hollesmirn Client";

// Title, the reverse-domain application id, 520 × 700 inner size, at least 480 × 680 (maximised
// without a minimum where the work area cannot hold that), the logo as icon. A logo that does
// not decode is fatal.
[[nodiscard]] window_input::NativeOptions main_window_options();

}  // namespace hollesmirn::native
