#pragma once
// Screens and windows the frame loop already calls but whose content is built elsewhere.
// Each is a placeholder that draws nothing (or only its frame) until its real version
// replaces it here.

#include <memory>
#include <optional>

#include "platform/runtime.hpp"
#include "ui/kit/screen_frame.hpp"
#include "ui_state/shared_ui_state.hpp"

namespace hollesmirn::native::ui {

// ---- free-standing windows (placeholders: draw nothing) -----------------------------------------

// ---- session work (placeholders: draw nothing) --------------------------------------------------
void draw_viewer_panel(core::UiPhase::Session& session);

}  // namespace hollesmirn::native::ui
