#pragma once
// The bar at the top of a session's window when the workspace's sound cannot be played on
// this computer (no audio player starts, or the player failed): said once, until the user
// dismisses it.

#include <string_view>

namespace hollesmirn::native::ui {

inline constexpr std::string_view kNoSoundHeading = "No sound from the workspace:";

// The bar's content; true when the user dismissed it.
[[nodiscard]] bool draw_no_sound_notice(std::string_view reason);

}  // namespace hollesmirn::native::ui
