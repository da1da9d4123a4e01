/*
 * Applies one frame's platform output to the window, the clipboard and the URL opener, in that
 * order after the cursor. The adapter remembers what was last sent, so an unchanged cursor,
 * input-method permission or input-method area is not sent again every frame.
 */
#include "window_input/loop/platform_output_apply.hpp"

#include "base/log/log.hpp"
#include "window_input/shared/log_targets.hpp"

namespace hollesmirn::window_input {

void apply_platform_output(WindowInputAdapter& adapter, WindowSurface& window,
                           const PlatformOutput& output, bool frame_had_input) {
  if (adapter.current_cursor != output.cursor) {
    // The cursor changes only while the pointer is inside the window. Otherwise the remembered
    // cursor is cleared, so it differs from the output and the shape is tried again on a later
    // frame.
    if (adapter.pointer_pos()) {
      adapter.current_cursor = output.cursor;
      if (output.cursor == CursorShape::None) {
        window.set_cursor_visible(false);
      } else {
        window.set_cursor_visible(true);
        window.set_cursor(output.cursor);
      }
    } else {
      // Applied again once the pointer is back inside the window.
      adapter.current_cursor.reset();
    }
  }

  if (output.open_url) {
    if (auto opened = window.open_url(*output.open_url); !opened) {
      log::warn(kLogTarget, "Failed to open url", {{"error", opened.error()}});
    }
  }

  // An empty text means that nothing was copied this frame.
  if (!output.copied_text.empty()) {
    adapter.clipboard().set(output.copied_text);
  }

  const bool allowed = output.ime_rect.has_value();
  if (allowed != adapter.ime_allowed) {
    adapter.ime_allowed = allowed;
    window.set_ime_allowed(allowed);
  }
  if (output.ime_rect) {
    // An unchanged area is still sent again after a frame that had input.
    if (adapter.last_ime_area != output.ime_rect || frame_had_input) {
      adapter.last_ime_area = output.ime_rect;
      window.set_ime_area(*output.ime_rect);
    }
  } else {
    adapter.last_ime_area.reset();
  }
}

}  // namespace hollesmirn::window_input
