#include "native/assets/logo.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "native/assets/embedded_assets.hpp"

namespace hollesmirn::native {
namespace {

// The window icon and the screens' texture both want the logo, one after the other: the
// first decode keeps a copy for the next call, which takes it instead of decoding again.
struct KeptLogo {
  std::mutex mutex;
  std::optional<RgbaImage> image;
  bool decoded_before = false;
};

KeptLogo& kept_logo() {
  static KeptLogo kept;
  return kept;
}

}  // namespace

Expected<RgbaImage, std::string> decode_logo() {
  KeptLogo& kept = kept_logo();
  std::lock_guard lock(kept.mutex);
  if (kept.image) {
    RgbaImage taken = std::move(*kept.image);
    kept.image.reset();
    return taken;
  }
  auto decoded =
      decode_png_rgba(assets::logo_png(), PngLimits{.max_width = 4096, .max_height = 4096});
  if (decoded && !kept.decoded_before) kept.image = *decoded;
  kept.decoded_before = true;
  return decoded;
}

}  // namespace hollesmirn::native
