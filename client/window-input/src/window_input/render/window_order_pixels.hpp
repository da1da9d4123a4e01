#pragma once

#include <cstddef>
#include <cstdint>

namespace hollesmirn::window_input {

// `pixels` pixels with their first and third bytes exchanged and the fourth made 255: RGBA to
// the byte order of a window's own pixels (blue, green, red), or back.
void swap_red_and_blue(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels);

}  // namespace hollesmirn::window_input
