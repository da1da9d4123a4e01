#pragma once
// The viewer's only way to the remote desktop's input queue: never waits, and a full or
// closed queue drops the event and counts it in dropped_inputs.

#include <string_view>

#include "rfb/rfb_input_event.hpp"
#include "rfb/rfb_session.hpp"

namespace hollesmirn::native {

class RemoteInput {
 public:
  explicit RemoteInput(core::RfbSession& session) : session_(session) {}

  // False when the event was dropped.
  bool send(core::RfbInputEvent event);
  bool pointer(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
    return send({core::RfbPointer{x, y, buttons}});
  }
  bool key(std::uint32_t keysym, bool down) { return send({core::RfbKey{keysym, down}}); }
  // Down then up; both are tried even when the first is dropped.
  void tap(std::uint32_t keysym) {
    key(keysym, true);
    key(keysym, false);
  }
  // Puts text on the remote clipboard (dropped silently when its queue is full).
  void cut_text(std::string_view text) { core::send_client_cut_text(session_, text); }

 private:
  core::RfbSession& session_;
};

}  // namespace hollesmirn::native
