/*
 * Finds the files copied to the clipboard. A non-empty list from the desktop is used as it is.
 * Otherwise xclip is asked for each target in kCopiedFileTargets in turn, and its output is read
 * as a URI list.
 */
#include "clipboard/copied_files.hpp"

#include <string_view>

#include "clipboard/command_line_clipboard.hpp"
#include "clipboard/uri_list.hpp"
#include "platform/process.hpp"
#include "text/utf8.hpp"

namespace hollesmirn::native {
namespace {

enum class Attempt { Found, Nothing, NoProgram };

Attempt read_with_xclip(std::string_view target, std::vector<std::string>& paths) {
  platform::ProcessSpec invocation{
      {"xclip", "-selection", "clipboard", "-t", std::string(target), "-o"}};
  invocation.standard_error = platform::OutputMode::Discard;
  auto ran = platform::run_process(invocation, {.time_limit = kClipboardToolTimeLimit});
  // A failure to run at all is taken as xclip being absent, which ends the search over every
  // target.
  if (!ran) return Attempt::NoProgram;
  if (!ran->success() || ran->standard_output.empty()) return Attempt::Nothing;
  paths = parse_uri_list(text::utf8_lossy(ran->standard_output));
  return paths.empty() ? Attempt::Nothing : Attempt::Found;
}

}  // namespace

std::optional<std::vector<std::string>> clipboard_copied_files(
    std::optional<std::vector<std::string>> desktop_list) {
  // An empty desktop list counts as none, so xclip is still tried.
  if (desktop_list && !desktop_list->empty()) return desktop_list;
  for (const std::string_view target : kCopiedFileTargets) {
    std::vector<std::string> paths;
    switch (read_with_xclip(target, paths)) {
      case Attempt::Found:
        return paths;
      case Attempt::NoProgram:
        return std::nullopt;
      case Attempt::Nothing:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace hollesmirn::native
