#pragma once
// The fixed table of multiplexer channels. Frames on any other number (5, 6, 7, 10 to 255)
// are read in full and dropped; the client never sends on them.

#include <cstdint>
#include <optional>

namespace hollesmirn::vnc_multiplex {

enum class MuxChannel : std::uint8_t {
  Control = 0,       // one control message (JSON) per frame
  Rfb = 1,           // a slice of the RFB byte stream; frame boundaries mean nothing
  Printer = 2,       // one printer frame (JSON)
  Clipboard = 3,     // carried as-is
  FileTransfer = 4,  // carried as-is
  Audio = 8,         // inbound only, carried as-is
  Chat = 9,          // carried as-is
};

[[nodiscard]] constexpr std::uint8_t channel_number(MuxChannel channel) noexcept {
  return static_cast<std::uint8_t>(channel);
}

// The role of a received channel number, or none for a number without one.
[[nodiscard]] constexpr std::optional<MuxChannel> mux_channel_role(std::uint8_t number) noexcept {
  switch (static_cast<MuxChannel>(number)) {
    case MuxChannel::Control:
    case MuxChannel::Rfb:
    case MuxChannel::Printer:
    case MuxChannel::Clipboard:
    case MuxChannel::FileTransfer:
    case MuxChannel::Audio:
    case MuxChannel::Chat:
      return static_cast<MuxChannel>(number);
  }
  return std::nullopt;
}

}  // namespace hollesmirn::vnc_multiplex
