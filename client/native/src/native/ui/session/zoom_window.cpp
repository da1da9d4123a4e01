/*
 * Draws the session's zoom bar: a Close button, one button per display mode, zoom out, a
 * percentage that resets, zoom in, and a line naming the current mode. All of them edit the
 * caller's display mode, zoom and pan in place. Zoom steps multiply or divide by `kZoomStep` and
 * are clamped to 1..4, so three steps in from 1 give 1.25, 1.5625 and 1.953125. Choosing a mode or
 * clicking the percentage puts zoom back to 1 and pan to zero. Each drawer returns whether
 * anything changed so the caller can repaint at once, and the wrapper pins the bar to the
 * top-right of the work area, in front of the other windows.
 */
#include "native/ui/session/zoom_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "native/ui/kit/viewport_fit.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/viewer/viewer_state.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kMinZoom = 1.0f;
constexpr float kMaxZoom = 4.0f;
constexpr float kCornerOffset = 12.0f;

constexpr std::array<DisplayMode, 5> kModesInRow = {
    DisplayMode::SharpText, DisplayMode::Balanced, DisplayMode::LowBandwidth,
    DisplayMode::FitToWindow, DisplayMode::Pixel100};

// Example: zoom_in(3.5) gives 4.375, clamped to 4; zoom_out(1.0) gives 0.8, clamped to 1. An
// infinity clamps to 4, because it still compares as larger.
float kept_in_range(float zoom) {
  // std::clamp passes a NaN through; it then falls to the default below.
  const float clamped = std::clamp(zoom, kMinZoom, kMaxZoom);
  return std::isfinite(clamped) ? clamped : kMinZoom;
}

void tooltip(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

// The three button colours get the same fill, so a button keeps its colour while hovered or
// pressed; the selected mode is amber with light text. The tooltip attaches to the button just
// drawn.
bool mode_button(DisplayMode mode, bool selected) {
  const ImU32 fill = selected ? colours::amber : colours::light;
  ImGui::PushStyleColor(ImGuiCol_Button, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
  const bool clicked =
      plain_button(display_mode_label(mode),
                   TextLook{13.0f, FontFace::Regular, selected ? colours::light : colours::ink});
  ImGui::PopStyleColor(3);
  tooltip(display_mode_description(mode));
  return clicked;
}

}  // namespace

float zoom_in(float zoom) { return kept_in_range(zoom * kZoomStep); }
float zoom_out(float zoom) { return kept_in_range(zoom / kZoomStep); }

// Example: 1.25 gives 125, and 1.953125 gives 195.3125, which rounds to 195. 4294967296 is 2^32,
// so any rounded value below it fits in the unsigned 32-bit result.
std::uint32_t zoom_percent(float zoom) {
  const float percent = std::round(zoom * 100.0f);
  // Zero also lands here and gives 0.
  if (!(percent > 0.0f)) return 0;  // negative or not a number
  if (percent >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(percent);
}

bool draw_zoom_window(bool& zoom_window_open, DisplayMode& display_mode, float& zoom,
                      window_input::Vec2& pan) {
  bool repaint = false;
  if (plain_button("Close", TextLook{13.0f})) {
    zoom_window_open = false;
    repaint = true;
  }
  // Each mode button sits on the Close button's line, in the fixed order of `kModesInRow`.
  for (const DisplayMode mode : kModesInRow) {
    ImGui::SameLine();
    if (mode_button(mode, mode == display_mode)) {
      display_mode = mode;
      // A new mode starts from the default fit: zoom 1 and no pan.
      zoom = 1.0f;
      pan = {};
      repaint = true;
    }
  }
  ImGui::SameLine();
  if (plain_button("-", TextLook{16.0f})) {
    zoom = zoom_out(zoom);
    repaint = true;
  }
  ImGui::SameLine();
  // The button's caption is the current percentage, and clicking it resets zoom and pan.
  if (plain_button(std::to_string(zoom_percent(zoom)) + "%", TextLook{13.0f})) {
    zoom = 1.0f;
    pan = {};
    repaint = true;
  }
  tooltip("Reset to the default fit scale");
  ImGui::SameLine();
  if (plain_button("+", TextLook{16.0f})) {
    zoom = zoom_in(zoom);
    repaint = true;
  }
  // No SameLine before it, so the mode line starts a new row under the buttons.
  label("Mode: " + std::string(display_mode_label(display_mode)) + " - " +
            std::string(display_mode_description(display_mode)),
        TextLook{11.0f, FontFace::Regular, colours::light});
  return repaint;
}

bool draw_zoom_window_wrapper(bool& zoom_window_open, DisplayMode& display_mode, float& zoom,
                              window_input::Vec2& pan) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // With the pivot (1, 0), the window's top-right corner sits at this point, 12 pixels in from the
  // work area's right and top edges.
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - kCornerOffset,
                                 viewport->WorkPos.y + kCornerOffset),
                          ImGuiCond_Always, ImVec2(1.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, colours::brand);
  ImGui::PushStyleColor(ImGuiCol_Border, colours::amber);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
  fit_next_window_to_viewport(kCornerOffset);
  constexpr ImGuiWindowFlags flags = kFittedBarFlags;
  bool repaint = false;
  if (ImGui::Begin("##zoom_window", nullptr, flags)) {
    // Above every other window, as a foreground area.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    repaint = draw_zoom_window(zoom_window_open, display_mode, zoom, pan);
  }
  // End runs whether or not Begin returned true; the pops after it undo the two style variables
  // and two colours pushed before Begin.
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  return repaint;
}

bool draw_zoom_window(bool& zoom_window_open, ViewerState& viewer) {
  return draw_zoom_window_wrapper(zoom_window_open, viewer.display_mode, viewer.zoom, viewer.pan);
}

}  // namespace hollesmirn::native::ui
