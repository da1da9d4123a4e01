#pragma once
// The product logo built into the program: the window icon and the sign-in screens' image.

#include <string_view>

#include "native/assets/png_decode.hpp"

namespace hollesmirn::native {

inline constexpr std::string_view kLogoFatalText = "logo PNG must decode";

// Decodes the built-in logo (the second call of the process takes the first one's pixels). It
// is part of the program, so a failure means a broken build.
[[nodiscard]] Expected<RgbaImage, std::string> decode_logo();

}  // namespace hollesmirn::native
