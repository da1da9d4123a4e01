/*
 * Runs the CUPS tools and turns their output into printer lists and print jobs. The blocking paths
 * locate each tool with find_executable, while the coroutine paths pass the bare tool name to
 * run_capture on a thread pool. Every run uses an argument vector and a time limit, and its output
 * goes to the parsers of cups_output. discover_printers fails when lpstat cannot list anything;
 * discover_cups_printers instead falls back to an empty list or to name-only descriptions. Both
 * share a PrinterDescriptions cache: it is trimmed to the chosen destinations, and each new
 * lpoptions description is added to it. submit_job_via_lp builds lp's arguments with lp_arguments
 * and feeds the document in on standard input.
 */
#include "native/printing/cups_backend.hpp"

// Sections: tool output; the announce list; the dialog list; finding and running a tool; discovery;
// submission.

#include <algorithm>
#include <utility>

#include "base/log/log.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "core/platform/environment.hpp"
#include "core/platform/process.hpp"
#include "core/platform/program_lookup.hpp"
#include "core/platform/runtime.hpp"
#include "native/log_targets.hpp"
#include "native/printing/cups_output.hpp"
#include "native/printing/described_printers.hpp"

namespace hollesmirn::native {
namespace {

// This folder is searched before PATH by find_executable.
const std::filesystem::path kPreferredFolder = "/usr/bin";

std::string seconds_text(std::chrono::milliseconds limit) {
  // The limit is shown in whole seconds, truncated: 30000 ms gives "30 s", and 1500 ms would give
  // "1 s".
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

// ---- tool output --------------------------------------------------------------------------------

using Capture = Expected<CommandOutput, std::string>;

asio::awaitable<Capture> run_capture_on(asio::thread_pool& pool, std::string program,
                                        std::vector<std::string> arguments) {
  // The program and arguments are moved into the callable, so it owns them while the coroutine is
  // suspended. run_capture gets the bare tool name and the default kPrinterQueryTimeLimit.
  auto run = [program = std::move(program), arguments = std::move(arguments)] {
    return run_capture(program, arguments);
  };
  co_return co_await core::platform::run_blocking(pool, std::move(run));
}

// The located tool's output when it ran and succeeded.
std::optional<std::string> successful_output(std::string_view tool,
                                             const std::vector<std::string>& arguments) {
  // A missing tool, a failure to start, a time-out and a non-zero exit all give nullopt, so
  // callers cannot tell them apart; only standard output is kept.
  const auto program = find_executable(tool);
  if (!program) return std::nullopt;
  auto output = run_capture(program->string(), arguments);
  if (!output || !output->success) return std::nullopt;
  return std::move(output->stdout_text);
}

// ---- the announce list --------------------------------------------------------------------------

core::wire::PrinterDescriptor descriptor_from(const std::string& name,
                                              PrinterDescription described) {
  // The field order follows the descriptor, which puts color before duplex, unlike LocalPrinter.
  return core::wire::PrinterDescriptor{name,
                                       std::move(described.description),
                                       std::move(described.make_model),
                                       described.color,
                                       described.duplex,
                                       std::move(described.mime_supported)};
}

asio::awaitable<Expected<PrinterDescription, PrintError>> describe_on(asio::thread_pool& pool,
                                                                      std::string name) {
  std::vector<std::string> arguments = {"-p", name};
  const auto output = co_await run_capture_on(pool, "lpoptions", std::move(arguments));
  // A tool that could not be run or that timed out counts as I/O. A tool that ran and exited
  // non-zero counts as the spooler being unavailable, with its standard error as the message.
  if (!output) co_return unexpected(PrintError{PrintError::Kind::Io, output.error()});
  if (!output->success) {
    co_return unexpected(PrintError{PrintError::Kind::SpoolerUnavailable, output->stderr_text});
  }
  co_return describe_printer(name, parse_lpoptions_output(output->stdout_text));
}

// ---- the dialog list ----------------------------------------------------------------------------

// Described by its name alone when lpoptions cannot be run or fails.
PrinterDescription description_for(const std::string& name, PrinterDescriptions& known) {
  // A cached description is used without running lpoptions.
  if (auto kept = known.find(name)) return std::move(*kept);
  const auto output = successful_output("lpoptions", {"-p", name});
  // This fallback is not cached, so the next dialog tries lpoptions again.
  if (!output) return describe_printer(name, LpOptions{});
  PrinterDescription described = describe_printer(name, parse_lpoptions_output(*output));
  known.keep(name, described);
  return described;
}

}  // namespace

// ---- finding and running a tool -----------------------------------------------------------------

std::optional<std::filesystem::path> find_executable_in(
    std::string_view name, const std::filesystem::path& preferred_folder,
    std::optional<std::string_view> path_value) {
  core::platform::ProgramLookup lookup;
  lookup.require_execute_bit = true;
  lookup.preferred_folder = preferred_folder;
  return core::platform::find_program_in(name, path_value, lookup);
}

std::optional<std::filesystem::path> find_executable(std::string_view name) {
  // An unset PATH is passed on as nullopt, which is distinct from an empty PATH value.
  const auto path = core::platform::environment_bytes("PATH");
  return find_executable_in(name, kPreferredFolder,
                            path ? std::optional<std::string_view>(*path) : std::nullopt);
}

Expected<CommandOutput, std::string> run_capture(const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 std::chrono::milliseconds time_limit) {
  core::platform::ProcessSpec command;
  // The program comes first, so the vector becomes the full argument list.
  command.arguments.reserve(arguments.size() + 1);
  command.arguments.push_back(program);
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  core::platform::RunOptions options;
  options.time_limit = time_limit;
  auto result = core::platform::run_process(command, options);
  if (!result) return unexpected(result.error().message());
  // A time-out is an error, so the success flag is read only from runs that ended within the
  // limit. A non-zero exit is not an error here; it only sets success to false.
  if (result->timed_out) return unexpected("timed out after " + seconds_text(time_limit));
  // Both outputs are converted lossily, so the parsers always get UTF-8.
  return CommandOutput{text::utf8_lossy(result->standard_output),
                       text::utf8_lossy(result->standard_error), result->status.success()};
}

// ---- discovery ----------------------------------------------------------------------------------

asio::awaitable<Expected<std::vector<core::wire::PrinterDescriptor>, PrintError>> discover_printers(
    asio::thread_pool& pool, PrinterDescriptions& known) {
  // "-e" is read in the Names listing, which also takes bare name lines. When it cannot be run or
  // fails, "-p" is tried, and only its "printer ..." lines are read.
  std::vector<std::string> enabled = {"-e"};
  auto listed = co_await run_capture_on(pool, "lpstat", std::move(enabled));
  LpstatListing listing = LpstatListing::Names;
  if (!listed || !listed->success) {
    listing = LpstatListing::Printers;
    std::vector<std::string> every = {"-p"};
    listed = co_await run_capture_on(pool, "lpstat", std::move(every));
    if (!listed) {
      // Only a failure of the "-p" fallback fails the discovery; the message is the run error or
      // lpstat's standard error.
      co_return unexpected(PrintError{PrintError::Kind::SpoolerUnavailable, listed.error()});
    }
    if (!listed->success) {
      co_return unexpected(PrintError{PrintError::Kind::SpoolerUnavailable, listed->stderr_text});
    }
  }
  const std::vector<std::string> names = parse_lpstat_printers(listed->stdout_text, listing);
  // Which ones are announced depends on the default only when not all of them fit.
  std::optional<std::string> default_name;
  // The default is asked for only in this case, and a failed "-d" just leaves default_name empty.
  if (names.size() > kMaxDescribedPrinters) {
    std::vector<std::string> default_only = {"-d"};
    const auto reported = co_await run_capture_on(pool, "lpstat", std::move(default_only));
    if (reported && reported->success) default_name = parse_lpstat_default(reported->stdout_text);
  }
  const std::vector<std::string> chosen = choose_destinations(names, default_name);
  // The log line is written once per discovery, with both counts.
  if (chosen.size() < names.size()) {
    log::info(kPrinterBackendLogTarget, "announcing some local printers only",
              {{"listed", names.size()}, {"announced", chosen.size()}});
  }
  // Trimming happens before any describing, so descriptions of destinations no longer chosen are
  // dropped from known.
  known.keep_only(chosen);
  std::vector<core::wire::PrinterDescriptor> printers;
  for (const std::string& name : chosen) {
    if (auto kept = known.find(name)) {
      printers.push_back(descriptor_from(name, std::move(*kept)));
      continue;
    }
    // Destinations are described one after another, and each lpoptions run is awaited before the
    // next.
    auto described = co_await describe_on(pool, name);
    if (!described) {
      log::warn(kPrinterBackendLogTarget, "skip printer (describe failed)",
                {{"printer", name}, {"error", described.error().display()}});
      // A failed description is not kept, so the next discovery tries it again.
      continue;
    }
    known.keep(name, *described);
    printers.push_back(descriptor_from(name, std::move(*described)));
  }
  co_return printers;
}

std::vector<LocalPrinter> discover_cups_printers(PrinterDescriptions& known) {
  // Without lpstat, nothing is run and the dialog list is empty.
  if (!find_executable("lpstat")) return {};
  LpstatListing listing = LpstatListing::Names;
  auto listed = successful_output("lpstat", {"-e"});
  if (!listed) {
    listing = LpstatListing::Printers;
    listed = successful_output("lpstat", {"-p"});
  }
  if (!listed) return {};
  const std::vector<std::string> names = parse_lpstat_printers(*listed, listing);
  if (names.empty()) return {};

  std::optional<std::string> default_name;
  // Unlike the announce list, this path always asks for the default, since the default sets
  // is_default and leads the sort.
  if (const auto reported = successful_output("lpstat", {"-d"})) {
    default_name = parse_lpstat_default(*reported);
  }
  const std::vector<std::string> chosen = choose_destinations(names, default_name);
  known.keep_only(chosen);
  std::vector<LocalPrinter> printers;
  printers.reserve(chosen.size());
  for (const std::string& name : chosen) {
    PrinterDescription described = description_for(name, known);
    printers.push_back(LocalPrinter{name, std::move(described.description),
                                    std::move(described.make_model), described.duplex,
                                    described.color, name == default_name});
  }
  // The sort is stable, so destinations with equal descriptions keep choose_destinations' order;
  // descriptions compare byte by byte.
  std::stable_sort(printers.begin(), printers.end(),
                   [](const LocalPrinter& a, const LocalPrinter& b) {
                     if (a.is_default != b.is_default) return a.is_default;
                     return a.description < b.description;
                   });
  return printers;
}

// ---- submission ---------------------------------------------------------------------------------

std::vector<std::string> lp_arguments(const LpJob& job) {
  std::vector<std::string> arguments = {"-d", job.printer};
  if (!job.title.empty()) {
    // CUPS keeps this much of a job's name; a title of any length must not make the argument
    // list too long to start lp.
    arguments.insert(arguments.end(),
                     {"-t", std::string(text::shorten_utf8(job.title, text::kMaxNameBytes))});
  }
  // Example: 0 copies means 1 and adds no "-n"; 150 copies are capped at 99 and give "-n 99".
  const std::uint32_t copies = job.copies == 0 ? 1 : std::min<std::uint32_t>(job.copies, 99);
  if (copies > 1) arguments.insert(arguments.end(), {"-n", std::to_string(copies)});
  // Sides is always passed, one-sided included. Example: printer "Office", no title, 1 copy,
  // one-sided, media "A4" gives -d Office -o sides=one-sided -o media=A4.
  arguments.insert(arguments.end(),
                   {"-o", job.two_sided ? "sides=two-sided-long-edge" : "sides=one-sided"});
  if (!job.media.empty()) arguments.insert(arguments.end(), {"-o", "media=" + job.media});
  return arguments;
}

Expected<void, LocalPrintError> submit_job_via_lp(const LpJob& job,
                                                  const core::platform::AnonymousFile& document) {
  const auto program = find_executable("lp");
  // lp is located in the same way as the query tools, with /usr/bin first.
  if (!program)
    return unexpected(LocalPrintError{LocalPrintError::Kind::NoPrintService, "lp not found"});
  core::platform::ProcessSpec command;
  command.arguments.push_back(program->string());
  for (std::string& argument : lp_arguments(job)) command.arguments.push_back(std::move(argument));
  core::platform::RunOptions options;
  // The document reaches lp as its standard input, through the file's descriptor.
  options.input_file = document.descriptor();
  options.time_limit = kSubmitTimeLimit;
  const auto result = core::platform::run_process(command, options);
  if (!result)
    return unexpected(LocalPrintError{LocalPrintError::Kind::Io, result.error().message()});
  // A time-out and an input error are checked before the exit status. A run stopped at
  // kSubmitTimeLimit reads "lp timed out after 300 s", and a failure to feed the document is
  // reported instead of whatever lp then said.
  if (result->timed_out) {
    return unexpected(LocalPrintError{LocalPrintError::Kind::Io,
                                      "lp timed out after " + seconds_text(kSubmitTimeLimit)});
  }
  if (result->input_error) {
    return unexpected(LocalPrintError{LocalPrintError::Kind::Io, result->input_error->message()});
  }
  if (!result->status.success()) {
    // Only a non-zero exit is PrinterFailed, with lp's standard error, trimmed, as the message.
    const std::string error = text::utf8_lossy(result->standard_error);
    return unexpected(LocalPrintError{LocalPrintError::Kind::PrinterFailed,
                                      std::string(text::trim_unicode_whitespace(error))});
  }
  return {};
}

}  // namespace hollesmirn::native
