/*
 * Maps each queued input event to its RFB client message bytes by visiting the event's variant
 * with one overload per alternative.
 */
#include "core/rfb/rfb_input_writer.hpp"

namespace hollesmirn::core::rfb {

Expected<Bytes, RfbError> encode_input_event(const RfbInputEvent& event) {
  struct Encoder {
    Expected<Bytes, RfbError> operator()(const RfbInputEvent::Pointer& p) const {
      return encode_pointer_event(p.x, p.y, p.buttons);
    }
    Expected<Bytes, RfbError> operator()(const RfbInputEvent::Key& k) const {
      return encode_key_event(k.keysym, k.down);
    }
    Expected<Bytes, RfbError> operator()(const RfbInputEvent::SetDesktopSize& s) const {
      if (s.screens.empty()) {
        // With no screens given, one screen with id 0 at the origin covers the whole requested
        // size, so 1920x1080 becomes a single 1920x1080 screen.
        const DesktopScreen whole{0, 0, 0, 0, s.width, s.height};
        return encode_set_desktop_size(std::span(&whole, 1), s.width, s.height);
      }
      return encode_set_desktop_size(s.screens, s.width, s.height);
    }
    Expected<Bytes, RfbError> operator()(const RfbInputEvent::End&) const { return Bytes{}; }
  };
  return std::visit(Encoder{}, event.event);
}

}  // namespace hollesmirn::core::rfb
