#pragma once
// Local input for the remote desktop, queued by the viewer and written by the input writer.

#include <cstdint>
#include <variant>
#include <vector>

namespace hollesmirn::core::rfb {

// One screen of a desktop-size request.
struct DesktopScreen {
  std::uint32_t id = 0;     // the local monitor's index from 0
  std::uint32_t flags = 0;  // always 0
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  bool operator==(const DesktopScreen&) const = default;
};

// Defined at namespace scope so the variant is default-constructible.
struct RfbPointer {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  // Bit 0 left, 1 middle, 2 right, 3 wheel up, 4 wheel down.
  std::uint8_t buttons = 0;
  bool operator==(const RfbPointer&) const = default;
};

struct RfbKey {
  std::uint32_t keysym = 0;
  bool down = false;
  bool operator==(const RfbKey&) const = default;
};

struct RfbSetDesktopSize {
  std::vector<DesktopScreen> screens;  // empty: one screen of the whole size
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool operator==(const RfbSetDesktopSize&) const = default;
};

// The end of the local input, queued behind the last event: the writer writes every event
// before it, then ends the pipe's upward direction, so the session core sends what the pipe
// holds and then ends the session. Nothing queued after it is written.
struct RfbInputEnd {
  bool operator==(const RfbInputEnd&) const = default;
};

struct RfbInputEvent {
  using Pointer = RfbPointer;
  using Key = RfbKey;
  using SetDesktopSize = RfbSetDesktopSize;
  using End = RfbInputEnd;

  std::variant<Pointer, Key, SetDesktopSize, End> event;

  bool operator==(const RfbInputEvent&) const = default;
};

}  // namespace hollesmirn::core::rfb
