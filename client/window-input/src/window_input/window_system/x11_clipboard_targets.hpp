#pragma once
// Which targets the owner of the X11 CLIPBOARD selection lists. SDL 2 reads text only and does
// not tell them, and an owner may answer any target asked for with the same bytes (xclip
// does), so what it lists under TARGETS is the only word on what it holds.

#include <chrono>
#include <span>
#include <string_view>

namespace hollesmirn::window_input {

// True when the owner lists one of `wanted` in its TARGETS; false when there is no owner or
// X display, it lists none of them, or it does not answer within `limit`. Asked on a
// connection of its own, so the caller's connection sees none of it. The owner must not be
// waiting for the calling thread (the window's own clipboard on the UI thread would answer
// only after the limit).
[[nodiscard]] bool x11_clipboard_lists_any(std::span<const std::string_view> wanted,
                                           std::chrono::milliseconds limit);

}  // namespace hollesmirn::window_input
