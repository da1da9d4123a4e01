/*
 * Size and sanity checks the pump runs on server-announced values before reading or allocating a
 * payload. Each failure throws RfbFailure carrying a protocol error whose text names the offending
 * size, and the pump's wrapper returns that error as the session's error.
 */
#include "core/rfb/rfb_pump.hpp"

#include <string>

namespace hollesmirn::core::rfb {

namespace {
// All checks funnel through here, so every refusal is a protocol error rather than an I/O one.
[[noreturn]] void fail(std::string text) { throw RfbFailure{RfbError::protocol(std::move(text))}; }
std::string size_text(std::uint32_t w, std::uint32_t h) {
  return std::to_string(w) + "x" + std::to_string(h);
}
}  // namespace

void check_pixel_rect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                      DesktopSize framebuffer) {
  if (!rect_inside(framebuffer.width, framebuffer.height, x, y, w, h)) {
    fail("rectangle " + size_text(w, h) + " at " + std::to_string(x) + "," + std::to_string(y) +
         " outside " + size_text(framebuffer.width, framebuffer.height) + " framebuffer");
  }
}

void check_update_bytes(std::uint64_t total, DesktopSize framebuffer) {
  // Servers send an update's rectangles side by side, so one update paints about one screen
  // (plus room for small desktops); more is hostile: refuse it before buffering it.
  const std::uint64_t limit =
      std::uint64_t{framebuffer.width} * framebuffer.height * 4 + 16 * 1024 * 1024;
  // A 1920x1080 framebuffer allows 1920*1080*4 + 16 MiB = 8294400 + 16777216 = 25071616 bytes,
  // compared against the total summed over one update's rectangles.
  if (total > limit) {
    fail("FramebufferUpdate of " + std::to_string(total) + " pixel bytes exceeds cap " +
         std::to_string(limit));
  }
}

std::uint64_t cursor_bytes(std::uint16_t w, std::uint16_t h) {
  if (w == 0 || h == 0) return 0;
  // The size is 32 bits per pixel plus a 1-bit mask whose rows are padded to whole bytes: a 10x2
  // cursor is 80 + 2*2 = 84 bytes.
  return std::uint64_t{w} * h * 4 + (std::uint64_t{w} + 7) / 8 * h;
}

void check_cursor(std::uint16_t w, std::uint16_t h) {
  const std::uint64_t bytes = cursor_bytes(w, h);
  if (bytes > kMaxCursorBytes) {
    fail("cursor " + size_text(w, h) + " of " + std::to_string(bytes) +
         " bytes exceeds 32 MiB cap");
  }
}

void check_desktop_size(std::uint16_t w, std::uint16_t h) {
  if (!framebuffer_size_allowed(w, h)) fail(framebuffer_cap_text(w, h));
}

void check_zrle_length(std::uint32_t length) {
  if (length > kMaxZrlePayloadBytes) {
    fail("ZRLE payload length " + std::to_string(length) + " exceeds 32 MiB cap");
  }
}

void check_server_cut_text_length(std::uint32_t length) {
  if (length > kMaxServerCutText) {
    fail("ServerCutText length " + std::to_string(length) + " exceeds 16 MiB cap");
  }
}

void throw_unknown_message(std::uint8_t type) {
  fail("unknown server message type " + std::to_string(type));
}

}  // namespace hollesmirn::core::rfb
