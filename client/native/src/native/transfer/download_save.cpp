#include "native/transfer/download_save.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include "base/text/utf8.hpp"
#include "core/platform/environment.hpp"
#include "native/transfer/local_file.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

// C0 controls, DEL and C1 controls; and the bidirectional controls (embeddings, overrides,
// isolates and marks), which can make "report\u202Efdp.exe" show as "reportexe.pdf".
bool is_unsafe_in_name(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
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
  if (auto xdg = platform::environment_text("XDG_DOWNLOAD_DIR"); xdg && !xdg->empty()) {
    return fs::path(*xdg);
  }
  if (auto home = platform::environment_bytes("HOME"); home && !home->empty()) {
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
  return without_unsafe_characters(last);
}

std::string numbered_file_name(std::string_view name, int n) {
  const std::size_t dot = name.rfind('.');
  const std::string number = " (" + std::to_string(n) + ")";
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + number;
  return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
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
  const fs::path last = folder / (std::string(name) + "." + std::to_string(micros_since_epoch()));
  if (write_new_file(last, bytes, failure) == WriteOutcome::Written) return last;
  if (failure.empty()) failure = os_error_text(EEXIST);
  return unexpected("write destination failed: " + failure);
}

}  // namespace hollesmirn::native
