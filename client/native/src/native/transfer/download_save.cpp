#include "native/transfer/download_save.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include "base/text/bounded_text.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "core/platform/environment.hpp"
#include "native/transfer/local_file.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

// C0 controls, DEL and C1 controls; the bidirectional controls (embeddings, overrides,
// isolates and marks), which can make "report\u202Efdp.exe" show as "reportexe.pdf"; and the
// zero-width characters and line separators, which make the row show one name while the disk
// holds another.
bool is_unsafe_in_name(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) ||
         (c >= 0x200b && c <= 0x200d) || c == 0xfeff || c == 0x2028 || c == 0x2029;
}

// The extension kept when a long name is shortened: ".pdf", not a dot far inside the name.
constexpr std::size_t kKeptExtensionBytes = 32;

// `stem` + `suffix` within kMaxFileNameBytes, the stem cut with "…" when they do not fit.
std::string fitted(std::string_view stem, std::string_view suffix) {
  if (stem.size() + suffix.size() <= kMaxFileNameBytes) {
    return std::string(stem) + std::string(suffix);
  }
  constexpr std::string_view kEllipsis = "\u2026";
  const std::size_t room = kMaxFileNameBytes - suffix.size() - kEllipsis.size();
  return std::string(text::shorten_utf8(stem, room)) + std::string(kEllipsis) + std::string(suffix);
}

// Where the extension starts, as numbered names split it: the last dot, unless it is first.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

std::string without_unsafe_characters(std::string_view name) {
  std::string safe;
  for (std::size_t at = 0; at < name.size();) {
    const text::Utf8Step step = text::decode_utf8_at(name, at);
    if (step.code_point && is_unsafe_in_name(*step.code_point)) {
      safe.push_back('_');
    } else {
      safe.append(name.substr(at, step.length));
    }
    at += step.length;
  }
  return safe;
}

std::uint64_t micros_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  return micros < 0 ? 0 : static_cast<std::uint64_t>(micros);
}

enum class WriteOutcome { Written, Taken, Failed };

WriteOutcome write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes,
                            std::string& failure) {
  bool taken = false;
  auto file = LocalFile::create_new(path, taken);
  if (!file) {
    if (taken) return WriteOutcome::Taken;
    failure = file.error();
    return WriteOutcome::Failed;
  }
  auto written = file->write_all(bytes);
  if (written) written = file->close();
  if (!written) {
    failure = written.error();
    ::unlink(path.c_str());  // ours, created just now: leave no half file behind
    return WriteOutcome::Failed;
  }
  return WriteOutcome::Written;
}

}  // namespace

fs::path downloads_folder(const std::optional<fs::path>& chosen) {
  if (chosen) return *chosen;
  // An empty value names no folder, so it counts as unset.
  if (auto xdg = core::platform::environment_text("XDG_DOWNLOAD_DIR"); xdg && !xdg->empty()) {
    return fs::path(*xdg);
  }
  if (auto home = core::platform::environment_bytes("HOME"); home && !home->empty()) {
    return fs::path(*home) / "Downloads";
  }
  std::error_code error;
  fs::path here = fs::current_path(error);
  return error ? fs::path(".") : here;
}

std::string download_file_name(std::string_view offered) {
  std::string_view last;
  std::size_t at = 0;
  while (at <= offered.size()) {
    const std::size_t end = std::min(offered.find('/', at), offered.size());
    const std::string_view component = offered.substr(at, end - at);
    if (!component.empty() && component != ".") last = component;
    at = end + 1;
  }
  if (last.empty() || last == "..") return "download";
  // Trimmed first: a line break at the end is white space to drop, not a character to mark.
  const std::string_view trimmed = text::trim_unicode_whitespace(last);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return "download";
  return fit_file_name(without_unsafe_characters(trimmed));
}

std::string fit_file_name(std::string_view name) {
  if (name.size() <= kMaxFileNameBytes) return std::string(name);
  std::size_t dot = extension_start(name);
  if (name.size() - dot > kKeptExtensionBytes) dot = name.size();
  return fitted(name.substr(0, dot), name.substr(dot));
}

std::string numbered_file_name(std::string_view name, int n) {
  std::size_t dot = extension_start(name);
  const std::string number = " (" + std::to_string(n) + ")";
  // A name at the limit makes room for its number in its stem, as long as the extension is one.
  if (name.size() + number.size() > kMaxFileNameBytes && name.size() - dot > kKeptExtensionBytes) {
    dot = name.size();
  }
  return fitted(name.substr(0, dot), number + std::string(name.substr(dot)));
}

Expected<fs::path, std::string> save_download(const fs::path& folder, std::string_view name,
                                              std::span<const std::uint8_t> bytes) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return unexpected("mkdir destination failed: " + error.message());

  std::string failure;
  for (int n = 0; n <= kMaxNumberedNames; ++n) {
    const fs::path path = folder / (n == 0 ? std::string(name) : numbered_file_name(name, n));
    switch (write_new_file(path, bytes, failure)) {
      case WriteOutcome::Written:
        return path;
      case WriteOutcome::Failed:
        return unexpected("write destination failed: " + failure);
      case WriteOutcome::Taken:
        break;
    }
  }
  const fs::path last =
      folder / fit_file_name(std::string(name) + "." + std::to_string(micros_since_epoch()));
  if (write_new_file(last, bytes, failure) == WriteOutcome::Written) return last;
  if (failure.empty()) failure = os_error_text(EEXIST);
  return unexpected("write destination failed: " + failure);
}

}  // namespace hollesmirn::native
