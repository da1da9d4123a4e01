#pragma once
// Files built into the program at build time (see client/native/cmake/embed_file.cmake).

#include <cstdint>
#include <span>

namespace hollesmirn::native::assets {

std::span<const std::uint8_t> logo_png();
std::span<const std::uint8_t> dejavu_sans();
std::span<const std::uint8_t> dejavu_sans_bold();
std::span<const std::uint8_t> dejavu_sans_oblique();

}  // namespace hollesmirn::native::assets
