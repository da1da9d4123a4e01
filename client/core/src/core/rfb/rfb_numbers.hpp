#pragma once
// The RFB 3.8 numbers this client reads and writes: message types both ways, the encodings it
// asks for, the security type it speaks and the ZRLE tile subencodings.

#include <cstdint>

namespace hollesmirn::core::rfb {

enum class ServerMessage : std::uint8_t {
  FramebufferUpdate = 0,
  Bell = 2,
  ServerCutText = 3,
};

enum class ClientMessage : std::uint8_t {
  SetPixelFormat = 0,
  SetEncodings = 2,
  FramebufferUpdateRequest = 3,
  KeyEvent = 4,
  PointerEvent = 5,
  ClientCutText = 6,
  SetDesktopSize = 251,
};

[[nodiscard]] constexpr std::uint8_t message_type_byte(ClientMessage message) noexcept {
  return static_cast<std::uint8_t>(message);
}

// Rectangle encodings; the negative ones are pseudo-encodings.
enum class Encoding : std::int32_t {
  Raw = 0,
  Zrle = 16,
  Cursor = -239,
  DesktopSize = -223,
};

enum class SecurityType : std::uint8_t {
  None = 1,
};

inline constexpr std::uint32_t kSecurityResultOk = 0;
inline constexpr std::uint8_t kClientInitShared = 1;  // leave other viewers connected

// The first byte of a ZRLE tile. 2..16 are packed palettes of that many colours, 130..255
// run-length palettes of (value - 128) colours; 17..127 and 129 are reserved.
enum class ZrleSubencoding : std::uint8_t {
  Raw = 0,
  Solid = 1,
  PackedPaletteLast = 16,
  PlainRle = 128,
  PaletteRleFirst = 130,
};

}  // namespace hollesmirn::core::rfb
