#pragma once
// Where the caret starts when a screen comes up: as in other programs' forms, in the field the
// screen names, so that the first keys typed land there.

#include <string_view>

namespace hollesmirn::native::ui {

// True when the screen `name` (drawn in the current window) was not drawn in the frame before,
// or was restarted since; marks it drawn in this frame. Asked once per frame.
[[nodiscard]] bool screen_entered(std::string_view name);

// The next drawing of the screen `name` counts as its entry again (a request sent from it may
// bring the same kind of screen back without a frame in between).
void restart_screen_entry(std::string_view name);

// The next screen drawn in this toolkit context counts as entered again, whichever it is: a
// window over it that had the keyboard has closed, and the caret goes back to the screen's
// field, where the user's next keys belong.
void return_caret_to_screen();

// Gives the keyboard focus to the item drawn next; a text field gets the caret at its end.
void focus_next_item();

}  // namespace hollesmirn::native::ui
