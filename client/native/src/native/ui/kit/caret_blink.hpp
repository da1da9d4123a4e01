#pragma once
// When the toolkit's blinking caret next turns. A text field's caret is shown for the first
// 0.8 s of every 1.2 s of its blink clock, and throughout while that clock is below zero, as
// it is for a moment after each key. A frame is needed only when it turns, not ten times a
// second to look.

#include <optional>

namespace hollesmirn::native::ui {

// Seconds of the blink clock `clock` until the caret next shows or hides.
[[nodiscard]] double seconds_to_caret_turn(double clock);

// The same for the caret of the text field that has it this frame; none when no field has it
// or its caret does not blink.
[[nodiscard]] std::optional<double> seconds_to_active_caret_turn();

}  // namespace hollesmirn::native::ui
