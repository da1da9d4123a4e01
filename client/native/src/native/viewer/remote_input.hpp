#pragma once
// The viewer's only way to the remote desktop's input queue: never waits, and a full or
// closed queue drops the event and counts it in dropped_inputs.

#include <string_view>

#include "core/rfb/rfb_input_event.hpp"
#include "core/rfb/rfb_pump_stats.hpp"
#include "core/rfb/rfb_session.hpp"

namespace hollesmirn::native {

class RemoteInput {
 public:
  explicit RemoteInput(core::rfb::RfbSession& session)
      : input_(session.input_tx), stats_(session.stats.get()), session_(&session) {}
  // Input events only, no clipboard text; `stats` may be null.
  RemoteInput(core::rfb::InputQueue::Sender& input, core::rfb::RfbPumpStats* stats)
      : input_(input), stats_(stats) {}

  // False when the event was dropped.
  bool send(core::rfb::RfbInputEvent event);
  bool pointer(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
    return send({core::rfb::RfbPointer{x, y, buttons}});
  }
  bool key(std::uint32_t keysym, bool down) { return send({core::rfb::RfbKey{keysym, down}}); }
  // Down then up; both are tried even when the first is dropped.
  void tap(std::uint32_t keysym) {
    key(keysym, true);
    key(keysym, false);
  }
  // Puts text on the remote clipboard (dropped silently when its queue is full).
  void cut_text(std::string_view text) {
    if (session_ != nullptr) core::rfb::send_client_cut_text(*session_, text);
  }

 private:
  core::rfb::InputQueue::Sender& input_;
  core::rfb::RfbPumpStats* stats_;
  core::rfb::RfbSession* session_ = nullptr;
};

}  // namespace hollesmirn::native
