#pragma once
// The log target every audio playback event is written under.

#include <string_view>

namespace hollesmirn::native {

inline constexpr std::string_view kAudioLogTarget = "hollesmirn::audio_playback";

}  // namespace hollesmirn::native
