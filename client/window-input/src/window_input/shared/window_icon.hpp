#pragma once
// The window's icon as the program hands it in.

#include <cstdint>
#include <vector>

namespace hollesmirn::window_input {

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top first
};

}  // namespace hollesmirn::window_input
