#pragma once

#include <string_view>

namespace hollesmirn::window_input {

// Whether a space-separated extension list (GL, GLX, EGL) names `name` as a whole word.
[[nodiscard]] bool extension_listed(std::string_view list, std::string_view name);

}  // namespace hollesmirn::window_input
