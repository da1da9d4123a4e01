#pragma once

#include <cstddef>
#include <cstdint>

namespace hollesmirn::window_input {

// `pixels` RGBA pixels as blue, green, red and an alpha of 255: the byte order of a window's
// own pixels, which never shows through.
void to_window_order(const std::uint8_t* rgba, std::uint8_t* out, std::size_t pixels);

}  // namespace hollesmirn::window_input
