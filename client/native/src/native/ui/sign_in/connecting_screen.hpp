#pragma once
// The waiting screen while the broker signs the user in and the session starts. It has no
// button: the outcome arrives as a new phase written by the broker client.

#include <optional>
#include <string>
#include <string_view>

#include "native/ui/kit/screen_frame.hpp"

namespace hollesmirn::native::ui {

// "Connecting to {}…" with the address as it was sent.
[[nodiscard]] std::string connecting_text(std::string_view server);

void draw_connecting_screen(std::optional<LogoHandle> logo, std::string_view server);

}  // namespace hollesmirn::native::ui
