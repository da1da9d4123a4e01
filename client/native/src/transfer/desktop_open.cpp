#include "transfer/desktop_open.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "platform/process.hpp"
#include "text/utf8.hpp"

namespace hollesmirn::native {

Expected<void, std::string> open_with_desktop(const std::filesystem::path& path) {
  platform::ProcessSpec invocation;
  invocation.arguments = {"xdg-open", platform::path_argument(path.native())};
  invocation.standard_output = platform::OutputMode::Inherit;
  invocation.standard_error = platform::OutputMode::Inherit;
  auto child = platform::ChildProcess::spawn(invocation, platform::InputMode::Inherit);
  const std::string shown = text::utf8_lossy(path.native());
  if (!child) return unexpected(shown + ": " + child.error().message());
  // Nobody waits for the opener, but it must not stay behind as a zombie.
  try {
    std::thread([opener = std::move(*child)]() mutable { (void)opener.wait(); }).detach();
  } catch (const std::system_error& refused) {
    // Without a reaper the opener is ended with its owner.
    return unexpected(shown + ": " + refused.code().message());
  }
  return {};
}

}  // namespace hollesmirn::native
