#pragma once
// Local printing through the CUPS command-line tools and nothing else: `lpstat` lists the
// destinations, `lpoptions` describes one, `lp` submits a document. Two printer lists come
// from them: the announce list sent to the workspace once per session (discover_printers,
// awaited on the runtime) and the dialog list taken before each print dialog
// (discover_cups_printers, blocking). Every tool runs from an argument vector, never a shell,
// under a time limit, so a hung spooler cannot stall the printer channel for ever.

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_bounds.hpp"
#include "base/util/expected.hpp"
#include "core/platform/anonymous_file.hpp"
#include "core/wire/printer_frame.hpp"
#include "native/printing/described_printers.hpp"
#include "native/printing/print_errors.hpp"

namespace hollesmirn::native {

inline constexpr std::string_view kPrintBackendName = "cups";
inline constexpr std::chrono::seconds kPrinterQueryTimeLimit{30};
inline constexpr std::chrono::seconds kSubmitTimeLimit{300};

// One CUPS destination as the print dialog shows it.
struct LocalPrinter {
  std::string name;         // the destination, given to `lp -d`
  std::string description;  // "printer-info", else the name; one short line
  std::string make_model;   // "printer-make-and-model", else the name; one short line
  bool duplex = false;
  bool color = false;
  bool is_default = false;
  bool operator==(const LocalPrinter&) const = default;
};

struct CommandOutput {
  std::string stdout_text;  // lossy UTF-8
  std::string stderr_text;  // lossy UTF-8
  bool success = false;     // exit status 0 (a signal is no success)
};

// What one submission asks of `lp`; empty texts mean "not given".
struct LpJob {
  std::string printer;
  std::string title;
  std::string media;
  std::uint32_t copies = 0;
  bool two_sided = false;
};

// "/usr/bin/NAME" when it is an executable regular file, else the first such hit on PATH
// (an empty PATH entry meaning the current folder); none when PATH is unset.
[[nodiscard]] std::optional<std::filesystem::path> find_executable(std::string_view name);
// The same with the preferred folder and the PATH value given.
[[nodiscard]] std::optional<std::filesystem::path> find_executable_in(
    std::string_view name, const std::filesystem::path& preferred_folder,
    std::optional<std::string_view> path_value);

// Runs the program (a path, or a name looked up on PATH) with empty standard input, both
// outputs captured. Fails with a text when it cannot be started, awaited or ends in time.
[[nodiscard]] Expected<CommandOutput, std::string> run_capture(
    const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::milliseconds time_limit = kPrinterQueryTimeLimit);

// The announce list, each command awaited on `pool`: the destinations choose_destinations
// takes, in its order. Fails only when `lpstat` lists nothing with either "-e" or "-p"; a
// destination that cannot be described is logged and left out. Descriptions already in
// `known` are taken from there, new ones kept there.
[[nodiscard]] asio::awaitable<Expected<std::vector<core::wire::PrinterDescriptor>, PrintError>>
discover_printers(asio::thread_pool& pool, PrinterDescriptions& known);

// The dialog list, of the destinations choose_destinations takes: default destination first,
// then by description. Never fails: whatever cannot be run gives an empty list or a destination
// described by its name alone. Uses and fills `known` as the announce does. Blocking.
[[nodiscard]] std::vector<LocalPrinter> discover_cups_printers(PrinterDescriptions& known);

// `lp`'s arguments after the program name; the title cut to text::kMaxNameBytes (CUPS keeps
// 255 bytes of a job's name).
[[nodiscard]] std::vector<std::string> lp_arguments(const LpJob& job);

// Feeds the document to `lp` on its standard input, from its start. Blocking.
[[nodiscard]] Expected<void, LocalPrintError> submit_job_via_lp(
    const LpJob& job, const core::platform::AnonymousFile& document);

}  // namespace hollesmirn::native
