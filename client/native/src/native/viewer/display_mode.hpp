#pragma once
// The viewer's display modes as the zoom window offers them. Only Pixel100 draws differently;
// none changes the texture filtering or the remote desktop sizing.

#include <array>
#include <cstdint>
#include <string_view>

namespace hollesmirn::native {

enum class DisplayMode : std::uint8_t {
  Balanced = 0,
  SharpText = 1,
  LowBandwidth = 2,
  FitToWindow = 3,
  Pixel100 = 4,
};

inline constexpr std::array<DisplayMode, 5> kDisplayModes = {
    DisplayMode::Balanced, DisplayMode::SharpText, DisplayMode::LowBandwidth,
    DisplayMode::FitToWindow, DisplayMode::Pixel100};

[[nodiscard]] std::string_view display_mode_label(DisplayMode mode);
[[nodiscard]] std::string_view display_mode_description(DisplayMode mode);

}  // namespace hollesmirn::native
