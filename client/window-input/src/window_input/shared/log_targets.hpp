#pragma once
// The library's log targets.

#include <string_view>

namespace hollesmirn::window_input {

inline constexpr std::string_view kLogTarget = "hollesmirn_window_input";
inline constexpr std::string_view kClipboardTarget = "hollesmirn_window_input::clipboard";

}  // namespace hollesmirn::window_input
