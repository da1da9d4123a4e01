/*
 * Starts the desktop opener for a local path or a web address, and reports the path's failures as
 * text prefixed with that path.
 */
#include "native/transfer/desktop_open.hpp"

#include <utility>

#include "base/text/utf8.hpp"
#include "core/platform/desktop_opener.hpp"
#include "core/platform/process.hpp"

namespace hollesmirn::native {

Expected<void, std::string> open_with_desktop(const std::filesystem::path& path,
                                              std::function<void(std::string failure)> failed) {
  // The path's bytes need not be UTF-8, so a lossy copy is used in messages; it is captured by
  // value because the callback can run after this call returns.
  const std::string shown = text::utf8_lossy(path.native());
  auto started = core::platform::start_desktop_opener(
      {.target = core::platform::path_argument(path.native()), .inherit_streams = true},
      [shown, failed = std::move(failed)](const Expected<void, std::string>& outcome) {
        if (!outcome && failed) failed(shown + ": " + outcome.error());
      });
  if (!started) return unexpected(shown + ": " + started.error());
  return {};
}

window_input::AddressOpener desktop_address_opener() {
  return [](const std::string& address, window_input::AddressOpenerEnded ended) {
    return core::platform::start_desktop_opener({.target = address}, std::move(ended));
  };
}

}  // namespace hollesmirn::native
