/*
 * Builds the main window's settings: title, app id, compact starting and minimum sizes fitted to
 * the work area, the decoded logo as window icon, the address opener, and the font-finishing step
 * run before the toolkit.
 */
#include "native/app/main_window_options.hpp"

#include <utility>

#include "native/app/fatal.hpp"
#include "native/app/window_arrangement.hpp"
#include "native/assets/logo.hpp"
#include "native/transfer/desktop_open.hpp"
#include "native/ui/kit/early_fonts.hpp"
#include "native/ui/session/about_window.hpp"

namespace hollesmirn::native {

window_input::NativeOptions main_window_options() {
  auto logo = decode_logo();
  // A logo that fails to decode ends the program before any window exists.
  if (!logo) fatal_error(kLogoFatalText, logo.error());
  window_input::NativeOptions options;
  options.title = kApplicationTitle;
  options.app_id = std::string(ui::kBundleId);
  options.inner_size = kCompactSize;
  options.min_inner_size = kCompactMinimum;
  options.fit_work_area = true;
  options.icon = window_input::WindowIcon{logo->width, logo->height, std::move(logo->pixels)};
  options.open_address = desktop_address_opener();
  options.before_toolkit = ui::finish_building_fonts;
  return options;
}

}  // namespace hollesmirn::native
