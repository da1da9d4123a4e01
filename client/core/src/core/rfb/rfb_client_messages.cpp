/*
 * Builds each client message as a fresh byte vector: a message-type byte, the padding the layout
 * needs, then fields appended big-endian through put16 and put32. Only encode_set_desktop_size can
 * fail, and only on its screen count.
 */
#include "core/rfb/rfb_client_messages.hpp"

#include <array>

#include "core/rfb/pixel_format.hpp"

namespace hollesmirn::core::rfb {

namespace {

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// Most significant byte first: 0x01020304 appends 01 02 03 04.
void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
  }
}

}  // namespace

Bytes encode_set_pixel_format() {
  // Type plus three padding bytes, then the 16-byte format: 20 bytes in all.
  Bytes out{message_type_byte(ClientMessage::SetPixelFormat), 0, 0, 0};
  const auto format = encode_pixel_format(kClientPixelFormat);
  out.insert(out.end(), format.begin(), format.end());
  return out;
}

Bytes encode_set_encodings() {
  constexpr std::array<Encoding, 4> kEncodings{Encoding::Zrle, Encoding::Raw, Encoding::Cursor,
                                               Encoding::DesktopSize};
  Bytes out{message_type_byte(ClientMessage::SetEncodings), 0};
  // The count, then one 32-bit number per encoding: 2 + 2 + 16 = 20 bytes. The RFB list order is
  // the client's order of preference.
  put16(out, kEncodings.size());
  for (Encoding encoding : kEncodings) put32(out, static_cast<std::uint32_t>(encoding));
  return out;
}

Bytes encode_update_request(bool incremental, std::uint16_t width, std::uint16_t height) {
  Bytes out{message_type_byte(ClientMessage::FramebufferUpdateRequest),
            static_cast<std::uint8_t>(incremental ? 1 : 0)};
  // Always the whole desktop from origin 0,0; the message is 10 bytes.
  put16(out, 0);
  put16(out, 0);
  put16(out, width);
  put16(out, height);
  return out;
}

Bytes encode_key_event(std::uint32_t keysym, bool down) {
  // Type, down flag, two padding bytes, then the keysym: 8 bytes.
  Bytes out{message_type_byte(ClientMessage::KeyEvent), static_cast<std::uint8_t>(down ? 1 : 0), 0,
            0};
  put32(out, keysym);
  return out;
}

Bytes encode_pointer_event(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
  Bytes out{message_type_byte(ClientMessage::PointerEvent), buttons};
  put16(out, x);
  put16(out, y);
  return out;
}

Bytes encode_client_cut_text(std::span<const std::uint8_t> latin1) {
  Bytes out{message_type_byte(ClientMessage::ClientCutText), 0, 0, 0};
  // Eight header bytes plus the text, reserved once before appending.
  out.reserve(8 + latin1.size());
  put32(out, static_cast<std::uint32_t>(latin1.size()));
  out.insert(out.end(), latin1.begin(), latin1.end());
  return out;
}

Expected<Bytes, RfbError> encode_set_desktop_size(std::span<const DesktopScreen> screens,
                                                  std::uint16_t width, std::uint16_t height) {
  // The count must be non-zero and fit the single count byte written below.
  if (screens.empty() || screens.size() > kMaxDesktopScreens) {
    return unexpected(RfbError::protocol("invalid SetDesktopSize screen count: " +
                                         std::to_string(screens.size())));
  }
  Bytes out{message_type_byte(ClientMessage::SetDesktopSize), 0};
  // An 8-byte header (type, padding, width, height, count, padding) plus 16 bytes per screen, so
  // one screen gives 24 bytes.
  out.reserve(8 + 16 * screens.size());
  put16(out, width);
  put16(out, height);
  out.push_back(static_cast<std::uint8_t>(screens.size()));
  out.push_back(0);
  for (const DesktopScreen& screen : screens) {
    put32(out, screen.id);
    put16(out, screen.x);
    put16(out, screen.y);
    put16(out, screen.width);
    put16(out, screen.height);
    put32(out, screen.flags);
  }
  return out;
}

}  // namespace hollesmirn::core::rfb
