/*
 * Builds an RfbSession with bounded input and cut-text queues whose receiving ends stay in the
 * test, so everything the viewer sends can be drained and compared. It also gives the session a
 * stats block, which is where dropped inputs are counted. The key and pointer helpers build the
 * expected events, and PrintTo makes failed comparisons readable.
 */
#pragma once
// An RFB session handle whose input queues the test reads back, for the viewer's tests.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/rfb/rfb_session.hpp"

namespace hollesmirn::core::rfb {
// GoogleTest finds PrintTo by argument-dependent lookup, so it must live in the event's own
// namespace. Any other event kind prints nothing.
inline void PrintTo(const RfbInputEvent& event, std::ostream* out) {
  if (const auto* key = std::get_if<RfbKey>(&event.event)) {
    *out << "Key{0x" << std::hex << key->keysym << std::dec << (key->down ? ", down}" : ", up}");
  } else if (const auto* pointer = std::get_if<RfbPointer>(&event.event)) {
    *out << "Pointer{" << pointer->x << ", " << pointer->y << ", mask "
         << static_cast<int>(pointer->buttons) << "}";
  } else if (const auto* size = std::get_if<RfbSetDesktopSize>(&event.event)) {
    *out << "SetDesktopSize{" << size->width << "x" << size->height << ", " << size->screens.size()
         << " screens}";
  }
}
}  // namespace hollesmirn::core::rfb

namespace hollesmirn::native::testing {

// Expected key events, with the keysym given as a number, such as 0x61 for the character a.
inline core::rfb::RfbInputEvent key(std::uint32_t keysym, bool down) {
  return {core::rfb::RfbKey{keysym, down}};
}
// The mask uses the RFB pointer bits as these tests use them: 1 primary, 2 middle, 4 secondary, 8
// wheel up, 16 wheel down.
inline core::rfb::RfbInputEvent pointer(std::uint16_t x, std::uint16_t y, std::uint8_t mask) {
  return {core::rfb::RfbPointer{x, y, mask}};
}

// The session holds the sending ends and this object holds the receiving ends.
class TestSession {
 public:
  // A small input_capacity lets a test fill the queue and watch inputs being dropped.
  explicit TestSession(std::size_t input_capacity = core::rfb::kInputQueueCapacity) {
    auto [input_tx, input_rx] = core::rfb::InputQueue::bounded(input_capacity);
    session.input_tx = std::move(input_tx);
    input_rx_ = std::move(input_rx);
    auto [cut_tx, cut_rx] = core::rfb::CutTextQueue::bounded(core::rfb::kCutTextQueueCapacity);
    session.client_cut_tx = std::move(cut_tx);
    cut_rx_ = std::move(cut_rx);
    session.stats = std::make_shared<core::rfb::RfbPumpStats>(2);
  }

  // Everything queued so far, in order.
  std::vector<core::rfb::RfbInputEvent> events() {
    // Calls try_receive until it comes back empty, so a second call returns only newer events.
    std::vector<core::rfb::RfbInputEvent> out;
    while (auto event = input_rx_.try_receive()) out.push_back(std::move(*event));
    return out;
  }
  std::vector<std::string> cut_texts() {
    std::vector<std::string> out;
    while (auto text = cut_rx_.try_receive()) out.push_back(std::move(*text));
    return out;
  }
  // Reads the dropped_inputs counter from the stats block made in the constructor.
  std::uint64_t dropped() const { return session.stats->dropped_inputs.load(); }
  // Replaces the input receiver with a default one, giving up the receiving end held here.
  void close_input() { input_rx_ = {}; }

  core::rfb::RfbSession session;

 private:
  core::rfb::InputQueue::Receiver input_rx_;
  core::rfb::CutTextQueue::Receiver cut_rx_;
};

}  // namespace hollesmirn::native::testing
