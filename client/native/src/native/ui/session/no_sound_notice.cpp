/*
 * Lays the no-sound bar out as one flowing row: the danger-coloured heading, the reason, and a
 * Dismiss button whose click is returned.
 */
#include "native/ui/session/no_sound_notice.hpp"

#include "native/ui/kit/flow_row.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {

bool draw_no_sound_notice(std::string_view reason) {
  FlowRow row;
  flow_label(row, kNoSoundHeading, strong(kBodyTextSize, colours::danger));
  flow_label(row, reason, TextLook{});
  return flow_plain_button(row, "Dismiss");
}

}  // namespace hollesmirn::native::ui
