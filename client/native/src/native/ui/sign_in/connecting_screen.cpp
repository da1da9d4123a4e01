/*
 * Draws a static waiting screen: logo, product name, a "Connecting to …" line built from the
 * server address, and a spinner. It reads no input and never changes the phase.
 */
#include "native/ui/sign_in/connecting_screen.hpp"

#include <algorithm>

#include "core/http/http_client.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {

std::string connecting_text(std::string_view server) {
  std::string text = "Connecting to ";
  // A password typed into the address stays off the screen.
  text += core::http::without_user_info(server);
  text += "\u2026";
  return text;
}

void draw_connecting_screen(std::optional<LogoHandle> logo, std::string_view server) {
  const float width = ImGui::GetContentRegionAvail().x;
  const float column_x = ImGui::GetCursorPosX();
  space(64.0f);
  draw_centred_logo(logo, column_x, width);
  centred_label("Hollesmirn Client", strong(36.0f, colours::brand), width);
  space(40.0f);
  centred_label(connecting_text(server), TextLook{16.0f}, width);
  space(16.0f);
  constexpr float kSpinnerRadius = 10.0f;
  // Puts the spinner's left edge one radius left of the column middle. A width of 300 gives
  // column_x + 140; the max keeps it at column_x when the width is under 20.
  ImGui::SetCursorPosX(column_x + std::max(width * 0.5f - kSpinnerRadius, 0.0f));
  busy_spinner(kSpinnerRadius);
}

}  // namespace hollesmirn::native::ui
