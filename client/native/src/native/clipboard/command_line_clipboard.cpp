/*
 * Reaches the local clipboard through command-line tools: xclip on X11, or wl-paste and wl-copy on
 * Wayland, each call a new process with a time limit. A read first lists the offered targets,
 * picks the first wanted one, then reads that target. A write pipes the bytes into the tool's
 * standard input. open_local_clipboard chooses the backend: the window system's relay when there
 * is one, else xclip when DISPLAY is set, else the Wayland tools. Only an X11 watch reports
 * changes; without one, every poll is treated as a possible change.
 */
#include "native/clipboard/command_line_clipboard.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "base/log/log.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "core/platform/environment.hpp"
#include "core/platform/process.hpp"
#include "core/platform/program_lookup.hpp"
#include "core/rfb/rfb_text.hpp"
#include "native/clipboard/uri_list.hpp"
#include "native/clipboard/window_clipboard.hpp"
#include "native/log_targets.hpp"

namespace hollesmirn::native {
namespace {

constexpr std::string_view kPngTarget = "image/png";
constexpr std::string_view kLatin1Target = "STRING";
// In order of preference; STRING is Latin-1 on X11.
constexpr std::array<std::string_view, 4> kTextTargets = {"UTF8_STRING", "text/plain;charset=utf-8",
                                                          "text/plain", kLatin1Target};

// Standard error is discarded and standard output kept. A failed start, a timeout and a failing
// status each become a text error, tested in that order.
Expected<std::string, std::string> run_reader(std::vector<std::string> arguments) {
  core::platform::ProcessSpec invocation{std::move(arguments)};
  invocation.standard_error = core::platform::OutputMode::Discard;
  auto ran = core::platform::run_process(invocation, {.time_limit = kClipboardToolTimeLimit});
  if (!ran)
    return unexpected("cannot start " + invocation.arguments.front() + ": " +
                      ran.error().message());
  if (ran->timed_out) return unexpected(std::string("the clipboard owner did not answer in time"));
  if (!ran->status.success()) return unexpected("clipboard tool failed: " + ran->status.text());
  return std::move(ran->standard_output);
}

// The order of `wanted` decides, not the order of `offered`: with offered {"text/plain",
// "UTF8_STRING"} the result is UTF8_STRING.
std::optional<std::string_view> first_offered(std::span<const std::string_view> wanted,
                                              const std::vector<std::string>& offered) {
  for (const auto target : wanted) {
    if (std::find(offered.begin(), offered.end(), target) != offered.end()) return target;
  }
  return std::nullopt;
}

// Blank lines are dropped, so empty tool output gives an empty list, and then no target is found.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text::trim_unicode_whitespace(text.substr(0, end));
    if (!line.empty()) lines.emplace_back(line);
    // A text with no final newline simply ends after its last line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

}  // namespace

std::unique_ptr<CommandLineClipboard> CommandLineClipboard::x11(
    std::filesystem::path xclip, std::unique_ptr<window_input::X11ClipboardWatch> watch) {
  // xclip both reads and writes, so the same path is used for the reader and the writer.
  auto writer = xclip;
  auto clipboard =
      std::make_unique<CommandLineClipboard>(Tools::Xclip, std::move(xclip), std::move(writer));
  clipboard->watch_ = std::move(watch);
  return clipboard;
}

std::unique_ptr<CommandLineClipboard> CommandLineClipboard::wayland(std::filesystem::path paste,
                                                                    std::filesystem::path copy) {
  return std::make_unique<CommandLineClipboard>(Tools::WlClipboard, std::move(paste),
                                                std::move(copy));
}

Expected<std::vector<std::string>, std::string> CommandLineClipboard::targets() {
  // xclip is asked for its TARGETS target, while wl-paste lists the types itself.
  std::vector<std::string> arguments =
      tools_ == Tools::Xclip
          ? std::vector<std::string>{reader_, "-selection", "clipboard", "-t", "TARGETS", "-o"}
          : std::vector<std::string>{reader_, "--list-types"};
  auto listed = run_reader(std::move(arguments));
  if (!listed) return unexpected(std::move(listed.error()));
  return split_lines(*listed);
}

Expected<std::string, std::string> CommandLineClipboard::read_target(const std::string& target) {
  return run_reader(
      tools_ == Tools::Xclip
          ? std::vector<std::string>{reader_, "-selection", "clipboard", "-t", target, "-o"}
          : std::vector<std::string>{reader_, "--no-newline", "--type", target});
}

Expected<void, std::string> CommandLineClipboard::write_target(const std::string& target,
                                                               std::string bytes) {
  core::platform::ProcessSpec invocation{
      tools_ == Tools::Xclip
          ? std::vector<std::string>{writer_, "-selection", "clipboard", "-t", target, "-i"}
          : std::vector<std::string>{writer_, "--type", target}};
  // The tool stays behind as the clipboard's owner: nothing may wait for its output.
  invocation.standard_output = core::platform::OutputMode::Discard;
  invocation.standard_error = core::platform::OutputMode::Discard;
  auto ran = core::platform::run_process(
      invocation, {.input = std::move(bytes), .time_limit = kClipboardToolTimeLimit});
  if (!ran)
    return unexpected("cannot start " + invocation.arguments.front() + ": " +
                      ran.error().message());
  if (!ran->success()) return unexpected("clipboard tool failed: " + ran->status.text());
  return {};
}

Expected<std::string, std::string> CommandLineClipboard::read_text() {
  auto offered = targets();
  if (!offered) return unexpected(std::move(offered.error()));
  const auto target = first_offered(kTextTargets, *offered);
  if (!target) return unexpected(std::string("the clipboard holds no text"));
  auto bytes = read_target(std::string(*target));
  if (!bytes) return unexpected(std::move(bytes.error()));
  // Valid UTF-8 is passed through from any target. Only non-UTF-8 bytes read from STRING are
  // converted from Latin-1; the byte 0xE9, for example, becomes the two bytes of é.
  if (text::is_valid_utf8(*bytes)) return std::move(*bytes);
  if (*target == kLatin1Target) {
    return core::rfb::latin1_to_utf8(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  }
  return unexpected(std::string("the clipboard text is not UTF-8"));
}

Expected<void, std::string> CommandLineClipboard::write_text(std::string text) {
  return write_target(tools_ == Tools::Xclip ? "UTF8_STRING" : "text/plain;charset=utf-8",
                      std::move(text));
}

Expected<std::vector<std::uint8_t>, std::string> CommandLineClipboard::read_png() {
  auto offered = targets();
  if (!offered) return unexpected(std::move(offered.error()));
  const std::array wanted = {kPngTarget};
  // Only image/png counts; a clipboard offering other image types is reported as holding no image.
  if (!first_offered(wanted, *offered))
    return unexpected(std::string("the clipboard holds no image"));
  auto png = read_target(std::string(kPngTarget));
  if (!png) return unexpected(std::move(png.error()));
  // run_reader returns standard output as a string, so the PNG bytes are copied into a vector
  // here.
  return std::vector<std::uint8_t>(png->begin(), png->end());
}

Expected<void, std::string> CommandLineClipboard::write_png(std::span<const std::uint8_t> png) {
  return write_target(std::string(kPngTarget), std::string(png.begin(), png.end()));
}

Expected<std::vector<std::string>, std::string> CommandLineClipboard::read_file_list() {
  auto offered = targets();
  if (!offered) return unexpected(std::move(offered.error()));
  const auto target = first_offered(kCopiedFileTargets, *offered);
  // Having no file target is not an error: an empty list means nothing was copied as files.
  if (!target) return std::vector<std::string>{};
  auto list = read_target(std::string(*target));
  if (!list) return unexpected(std::move(list.error()));
  return parse_uri_list(*list);
}

// The descriptor is -1 when there is no watch to wait on.
int CommandLineClipboard::change_descriptor() const { return watch_ ? watch_->descriptor() : -1; }

// Without a watch this is always true, so every poll reads the clipboard; with a watch it is true
// only after a change was seen.
bool CommandLineClipboard::take_change() { return !watch_ || watch_->take_changes(); }

Expected<std::unique_ptr<LocalClipboard>, std::string> open_local_clipboard() {
  // The window system's relay takes precedence over both environment variables; wl-paste, when
  // found, is added only to read copied-file lists.
  if (auto relay = window_input::window_clipboard_relay()) {
    std::unique_ptr<LocalClipboard> file_lists;
    if (auto paste = core::platform::find_program("wl-paste")) {
      // Only the copied-file list is read with it; nothing is written.
      file_lists = CommandLineClipboard::wayland(*paste, {});
    }
    return std::unique_ptr<LocalClipboard>(
        std::make_unique<WindowClipboard>(std::move(relay), std::move(file_lists)));
  }
  // DISPLAY is checked before WAYLAND_DISPLAY, so a session with both set uses xclip.
  if (!core::platform::environment_text("DISPLAY").value_or("").empty()) {
    auto xclip = core::platform::find_program("xclip");
    if (!xclip) return unexpected(std::string("xclip is not installed"));
    auto watch = window_input::X11ClipboardWatch::open();
    // A missing watch is not fatal: the clipboard still works and is polled instead.
    if (!watch) {
      log::debug(kProgramLogTarget, "clipboard: the X server tells of no changes, polling");
    }
    return std::unique_ptr<LocalClipboard>(CommandLineClipboard::x11(*xclip, std::move(watch)));
  }
  if (!core::platform::environment_text("WAYLAND_DISPLAY").value_or("").empty()) {
    auto paste = core::platform::find_program("wl-paste");
    auto copy = core::platform::find_program("wl-copy");
    // Both tools are needed; with only one, the function falls through to the final error.
    if (paste && copy) {
      return std::unique_ptr<LocalClipboard>(CommandLineClipboard::wayland(*paste, *copy));
    }
  }
  return unexpected(
      std::string("no X11 display (DISPLAY is unset) and no Wayland clipboard tools"));
}

}  // namespace hollesmirn::native
