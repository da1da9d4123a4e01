#include "native/assets/logo.hpp"

#include "native/assets/embedded_assets.hpp"

namespace hollesmirn::native {

Expected<RgbaImage, std::string> decode_logo() {
  return decode_png_rgba(assets::logo_png(), PngLimits{.max_width = 4096, .max_height = 4096});
}

}  // namespace hollesmirn::native
