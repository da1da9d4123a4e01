/*
 * Throws RfbFailure with a protocol error when a banner does not begin "RFB 003." or a ServerInit
 * size exceeds the framebuffer cap.
 */
#include "core/rfb/rfb_handshake.hpp"

#include <cstring>

#include "base/text/utf8.hpp"

namespace hollesmirn::core::rfb {

void check_rfb_banner(std::span<const std::uint8_t, 12> banner) {
  // Only the first 8 bytes are compared, so any 3.x minor version passes.
  if (std::memcmp(banner.data(), "RFB 003.", 8) != 0) {
    throw RfbFailure{RfbError::protocol("unexpected banner: " + text::utf8_lossy(banner))};
  }
}

void check_framebuffer_size(std::uint32_t width, std::uint32_t height) {
  if (!framebuffer_size_allowed(width, height)) {
    throw RfbFailure{RfbError::protocol(framebuffer_cap_text(width, height))};
  }
}

}  // namespace hollesmirn::core::rfb
