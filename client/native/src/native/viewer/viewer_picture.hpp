#pragma once
// The remote desktop as the window's own pixels: the shared framebuffer handed to the draw step
// as a pixel source (window_input/render/pixel_surface.hpp). The draw step reads it under the
// framebuffer's mutex, takes what changed since its last look and clears the change record;
// the pixels already are in the window's byte order, and in pages the X server can read, so
// they go into the window as they are.

#include <cstdint>
#include <memory>
#include <string>

#include "core/rfb/framebuffer.hpp"
#include "core/rfb/rfb_pump_stats.hpp"
#include "window_input/render/pixel_surface.hpp"

namespace hollesmirn::native {

// What the framebuffer's change record asks of a reader that last saw pixels of the same size
// and pages (`same_pixels`): all of them when it did not, when they are marked dirty without a
// list, or when nothing was seen yet; else the listed rectangles that lie inside the image.
[[nodiscard]] window_input::SourceChanges framebuffer_changes(const core::rfb::Framebuffer& fb,
                                                              bool same_pixels);

class FramebufferPixels final : public window_input::PixelSource {
 public:
  // `stats` (may be null) gets the time each look with changes took, moving them included.
  FramebufferPixels(std::shared_ptr<core::rfb::SharedFramebuffer> framebuffer,
                    std::shared_ptr<core::rfb::RfbPumpStats> stats);

  void take_changes(const Use& use) override;

 private:
  std::shared_ptr<core::rfb::SharedFramebuffer> framebuffer_;
  std::shared_ptr<core::rfb::RfbPumpStats> stats_;
  // The pixels as last handed over: others (a resize) are new in every pixel.
  const std::uint8_t* seen_data_ = nullptr;
  std::uint32_t seen_width_ = 0;
  std::uint32_t seen_height_ = 0;
};

// The text the viewer shows in place of a desktop it cannot draw.
[[nodiscard]] std::string picture_failure_text(window_input::TextureError kind, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t max_side);

}  // namespace hollesmirn::native
