#pragma once
// Caps on sizes a server announces, checked before anything is allocated.

#include <cstdint>

#include "rfb/framebuffer.hpp"   // kMaxFramebufferPixels
#include "rfb/zrle_decoder.hpp"  // kMaxZrlePayloadBytes

namespace hollesmirn::core {

inline constexpr std::uint32_t kMaxServerText = 1024 * 1024;  // names, reasons
inline constexpr std::uint32_t kMaxServerCutText = 16 * 1024 * 1024;
inline constexpr std::uint32_t kMaxCursorSide = 256;

}  // namespace hollesmirn::core
