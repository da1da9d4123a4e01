#pragma once
// The About window, opened from the application menu.

#include <optional>
#include <string_view>

#include "native/ui/kit/screen_frame.hpp"

namespace hollesmirn::native::ui {

inline constexpr std::string_view kProductName = "Hollesmirn Client";
inline constexpr std::string_view kClientVersion = "1.0.2";
inline constexpr std::string_view kPublisherNotice = "Published by Hollesmirn";
inline constexpr std::string_view kBundleId = "com.hollesmirn.client";

// The window bound to `about_open`; its close control clears the flag.
void draw_about_window(bool& about_open, std::optional<LogoHandle> logo);
// The window's content: a centred column, the logo first when there is one.
void draw_about(std::optional<LogoHandle> logo);

}  // namespace hollesmirn::native::ui
