/*
 * Draws the end screen. The heading and body text depend on whether the reason is one of the two
 * normal-end strings. Below them come up to kShownUnfinishedTransfers lines of unfinished
 * transfers, with a count of the rest. A "Back to login" button writes a new Login phase with the
 * default broker address into `next`.
 */
#include "native/ui/sign_in/signed_out_screen.hpp"

#include <algorithm>
#include <string>

#include "core/broker/service_addresses.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {

bool is_normal_end(std::string_view reason) {
  // The comparison is exact, so any other text, such as a different case or a trailing space, is
  // shown under "Disconnected".
  return reason == kUserDisconnectReason || reason == kSessionEndedReason;
}

namespace {

// The transfers the session left unfinished, one line each in the danger colour, below the
// reason: what the user last hears of them.
void draw_unfinished_transfers(std::span<const std::string> lines, float width) {
  if (lines.empty()) return;
  const TextLook look{kBodyTextSize, FontFace::Regular, colours::danger};
  space(16.0f);
  // With 11 lines, 8 are shown, followed by "3 more transfer(s) not finished".
  const std::size_t shown = std::min(lines.size(), kShownUnfinishedTransfers);
  for (std::size_t i = 0; i < shown; ++i) {
    // Apart enough that a line wrapped in two still reads as one transfer.
    if (i > 0) space(8.0f);
    centred_label(lines[i], look, width);
  }
  if (lines.size() > shown) {
    space(8.0f);
    centred_label(std::to_string(lines.size() - shown) + " more transfer(s) not finished", look,
                  width);
  }
}

}  // namespace

void draw_signed_out_screen(std::string_view reason,
                            std::span<const std::string> unfinished_transfers, NextPhase& next) {
  const float width = ImGui::GetContentRegionAvail().x;
  const float column_x = ImGui::GetCursorPosX();
  space(80.0f);
  if (is_normal_end(reason)) {
    centred_label("Signed out", strong(20.0f, colours::brand), width);
    space(8.0f);
    centred_label("Your workspace session has ended. Sign in again to reconnect.", TextLook{},
                  width);
  } else {
    centred_label("Disconnected", strong(20.0f, colours::danger), width);
    space(8.0f);
    // The reason itself becomes the body text.
    centred_label(reason, TextLook{}, width);
  }
  draw_unfinished_transfers(unfinished_transfers, width);
  space(24.0f);
  const TextLook button_look{14.0f, FontFace::Regular, colours::light};
  const ImVec2 min_size(160.0f, 32.0f);
  // The text width plus frame padding on both sides, but at least 160. It is used only to centre
  // the button, which itself is passed min_size.
  const float button_width = std::max(
      min_size.x, text_size("Back to login", button_look).x + 2 * ImGui::GetStyle().FramePadding.x);
  ImGui::SetCursorPosX(column_x + std::max((width - button_width) * 0.5f, 0.0f));
  if (primary_button("Back to login", button_look, min_size)) {
    core::ui_state::UiPhase::Login login;
    login.server = core::broker::default_broker_url();
    next = core::ui_state::UiPhase(std::move(login));
  }
}

}  // namespace hollesmirn::native::ui
