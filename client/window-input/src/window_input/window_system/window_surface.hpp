#pragma once
// The window operations the platform-output step uses, so the step itself can be checked
// without a window.

#include <string>
#include <string_view>

#include "base/util/expected.hpp"
#include "window_input/shared/geometry.hpp"
#include "window_input/shared/platform_output.hpp"

namespace hollesmirn::window_input {

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  virtual void set_cursor_visible(bool visible) = 0;
  virtual void set_cursor(CursorShape shape) = 0;
  virtual void set_ime_allowed(bool allowed) = 0;
  // Position and size in SDL window coordinates.
  virtual void set_ime_area(const Rect& area) = 0;
  [[nodiscard]] virtual Expected<void, std::string> open_url(std::string_view url) = 0;
};

}  // namespace hollesmirn::window_input
