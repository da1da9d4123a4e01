#pragma once
// Caps on sizes a server announces, checked before anything is allocated.

#include <cstdint>

#include "core/rfb/framebuffer.hpp"   // kMaxFramebufferPixels
#include "core/rfb/zrle_decoder.hpp"  // kMaxZrlePayloadBytes

namespace hollesmirn::core::rfb {

inline constexpr std::uint32_t kMaxServerText = 1024 * 1024;  // names, reasons
inline constexpr std::uint32_t kMaxServerCutText = 16 * 1024 * 1024;
// A cursor is skipped unread, so only the bytes it makes the pump wait for are bounded: as
// much as a compressed rectangle may carry (HiDPI servers send cursors over 256 px a side).
inline constexpr std::uint64_t kMaxCursorBytes = kMaxZrlePayloadBytes;

}  // namespace hollesmirn::core::rfb
