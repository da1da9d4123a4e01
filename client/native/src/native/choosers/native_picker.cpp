/*
 * Looks for each chooser program on PATH in the table's order, runs the first one found with its
 * mode's argument vector, and turns what it prints into absolute paths. Once a program has been
 * found, every outcome returns, so no later program is ever tried. Failures are logged and
 * reported as an empty list.
 */
#include "native/choosers/native_picker.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/log/log.hpp"
#include "base/text/utf8.hpp"
#include "core/platform/process.hpp"
#include "core/platform/program_lookup.hpp"
#include "native/choosers/picker_output.hpp"

namespace hollesmirn::native {

const std::array<PickerBackend, 4>& picker_backends() {
  // Built once on first use and shared; every backend reads the output as one path per line.
  static const std::array<PickerBackend, 4> backends = {{
      {"zenity", &zenity_command, &parse_picker_lines},
      {"kdialog", &kdialog_command, &parse_picker_lines},
      {"osascript", &osascript_command, &parse_picker_lines},
      {"powershell", &powershell_command, &parse_picker_lines},
  }};
  return backends;
}

std::optional<std::filesystem::path> find_in_path(std::string_view program) {
  // Requiring an execute bit means a file of that name without one is passed over.
  return core::platform::find_program(program,
                                      core::platform::ProgramLookup{.require_execute_bit = true});
}

std::vector<std::string> run_native_picker(PickerMode mode, std::string_view title) {
  for (const PickerBackend& backend : picker_backends()) {
    const std::optional<std::filesystem::path> program = find_in_path(backend.program);
    // This program is not on PATH: the next backend is tried.
    if (!program) continue;
    core::platform::ProcessSpec invocation;
    invocation.arguments = backend.command(mode, title);
    // Run the very file the lookup accepted, not whatever PATH resolves to at spawn time.
    invocation.arguments.front() = program->string();
    // No time limit: the dialog stays open for as long as the user needs.
    const auto result = core::platform::run_process(invocation);
    if (!result) {
      log::debug("choosers", "file chooser could not start",
                 {{"program", backend.program}, {"error", result.error().message()}});
      // A program that was found but could not start ends the search; later backends are not
      // tried.
      return {};
    }
    // A failing exit status, such as a cancelled dialog's, also counts as no choice.
    if (!result->success()) {
      log::debug("choosers", "file chooser closed without a choice",
                 {{"program", backend.program}, {"status", result->status.text()}});
      return {};
    }
    // Output that is not valid UTF-8 is read lossily instead of rejecting the whole choice.
    std::vector<std::string> chosen = backend.parse(text::utf8_lossy(result->standard_output));
    // remove_if keeps the absolute paths in their printed order ahead of the returned iterator:
    // ["/a", "b", "/c"] keeps "/a" and "/c" and counts 1 relative path.
    const auto relative = std::remove_if(chosen.begin(), chosen.end(), [](const std::string& path) {
      return !std::filesystem::path(path).is_absolute();
    });
    if (relative != chosen.end()) {
      log::warn("choosers", "file chooser printed relative paths; ignored",
                {{"program", backend.program},
                 {"count", static_cast<std::size_t>(chosen.end() - relative)}});
      chosen.erase(relative, chosen.end());
    }
    return chosen;
  }
  // None of the programs is on PATH.
  return {};
}

}  // namespace hollesmirn::native
