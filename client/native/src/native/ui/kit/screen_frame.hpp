#pragma once
// What every screen function is given besides its phase: the next-phase slot, the frame's
// handle of the logo, and the centred fixed-width column the forms are laid out in.

#include <imgui.h>

#include <optional>
#include <span>
#include <string_view>

#include "core/ui_state/ui_phase.hpp"

namespace hollesmirn::native::ui {

// A screen asks for another screen by writing a whole phase here; the frame loop installs it
// after releasing the screen-state lock. A later write in the same frame wins.
using NextPhase = std::optional<core::ui_state::UiPhase>;

// The frame's view of the logo texture; valid for the frame only.
struct LogoHandle {
  ImTextureID texture;
  ImVec2 size;  // pixels of the image
};

// The logo, when there is one, fitted into 72 x 72 and centred in a column `column_width` wide
// that starts at `column_x`, with 8 points of space below it.
void draw_centred_logo(std::optional<LogoHandle> logo, float column_x, float column_width);

// Lays out a column `width` wide centred in the available width (side spaces of
// max((available - width) / 2, 0)) from construction to destruction. A vertical scroll bar
// that fits beside the column does not count against the available width, so the column
// stays where it was when the bar comes or goes.
class CentredColumn {
 public:
  explicit CentredColumn(float width);
  ~CentredColumn();
  CentredColumn(const CentredColumn&) = delete;
  CentredColumn& operator=(const CentredColumn&) = delete;

  [[nodiscard]] float width() const { return width_; }

 private:
  float width_;
  float side_space_;
};

// At the end of a screen: content that runs into the window's bottom margin but ends inside
// the window raises no scroll bar. The margin is room to breathe, not room to hide content.
void let_content_use_bottom_margin();

// The margin around a screen outside a session, in a main window `window_height` points tall:
// 48 in a window as tall as the compact one (700), a point less for each point it is shorter,
// down to 16, so that the window of a short monitor keeps its room for the form.
[[nodiscard]] float screen_margin(float window_height);

// The height of the current window's content that is in view: its height less its padding.
[[nodiscard]] float content_room();

// A screen that tightens in a short window: from where it is made to the last item that must
// show (the sign-in form's Connect button) the screen's height is measured as it is drawn, and
// a later frame leaves out what it must to bring that into view. Kept in the current window's
// storage under `name`.
class TightFit {
 public:
  // `savings`: the points each step of tightening saves, in the order the steps are taken.
  TightFit(std::string_view name, std::span<const float> savings);
  // The steps to take in this frame: the fewest whose savings bring the whole height, as last
  // measured, into the content room (all of them when none does; none before a measure).
  [[nodiscard]] std::size_t steps() const { return steps_; }
  // After the last item that must show.
  void measure();

 private:
  std::span<const float> savings_;
  unsigned int key_;
  float top_;
  std::size_t steps_ = 0;
};

}  // namespace hollesmirn::native::ui
