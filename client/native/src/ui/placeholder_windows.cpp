/*
 * The viewer panel for a session, which draws nothing.
 */
#include "ui/placeholder_windows.hpp"

namespace hollesmirn::native::ui {


void draw_viewer_panel(core::UiPhase::Session&) {}

}  // namespace hollesmirn::native::ui
