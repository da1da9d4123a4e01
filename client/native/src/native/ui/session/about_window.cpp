/*
 * Draws the About window. keep_window_inside sizes and places it before Begin, then draw_about
 * lays out an optional logo and a column of centred lines. The window resizes itself to fit its
 * content.
 */
#include "native/ui/session/about_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "native/ui/kit/drawn_items.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/ui/kit/window_placement.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kLogoSide = 64.0f;
// About what the content takes, for its first place; the window fits its content itself.
const ImVec2 kExpectedSize(320.0f, 260.0f);

void centred(std::string_view text, TextLook look) {
  // The column is at least as wide as the text, so centred_label never wraps it; the auto-resizing
  // window then widens to its widest line.
  const float column = std::max(ImGui::GetContentRegionAvail().x, text_size(text, look).x);
  centred_label(text, look, column);
}

}  // namespace

void draw_about(std::optional<LogoHandle> logo) {
  if (logo) {
    // Half the spare width, never negative: with 40 points free, (40 - 64) / 2 = -12 becomes 0,
    // and the logo starts at the cursor.
    const float offset = std::max((ImGui::GetContentRegionAvail().x - kLogoSide) * 0.5f, 0.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + offset);
    ImGui::Image(logo->texture, ImVec2(kLogoSide, kLogoSide));
    record_last_item(ItemKind::Image, "");
    space(8.0f);
  }
  centred(kProductName, strong(28.0f, colours::brand));
  centred("Private remote-workspace client", TextLook{});
  space(10.0f);
  centred("Version " + std::string(kClientVersion), TextLook{});
  centred(kPublisherNotice, TextLook{});
  centred("Bundle ID: " + std::string(kBundleId), TextLook{12.0f});
}

void draw_about_window(bool& about_open, std::optional<LogoHandle> logo) {
  const std::string title = "About " + std::string(kProductName);
  constexpr ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
  // Must come before Begin, because it sets the next window's size constraints, size and position.
  keep_window_inside(title.c_str(), kExpectedSize);
  if (ImGui::Begin(title.c_str(), &about_open, flags)) draw_about(logo);
  ImGui::End();
}

}  // namespace hollesmirn::native::ui
