#include "native/transfer/download_save.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>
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

struct CreatedFile {
  fs::path path;
  LocalFile file;
};

// A new file at the first free name of `name` in `folder`: "name", "name (1)" … "name (1023)",
// then "name.{microseconds}"; never over or through anything that is there.
Expected<CreatedFile, std::string> create_first_free(const fs::path& folder,
                                                     std::string_view name) {
  for (int n = 0; n <= kMaxNumberedNames; ++n) {
    const fs::path path = folder / (n == 0 ? std::string(name) : numbered_file_name(name, n));
    bool taken = false;
    auto file = LocalFile::create_new(path, taken);
    if (file) return CreatedFile{path, std::move(*file)};
    if (!taken) return unexpected(std::move(file.error()));
  }
  const fs::path last =
      folder / fit_file_name(std::string(name) + "." + std::to_string(micros_since_epoch()));
  bool taken = false;
  auto file = LocalFile::create_new(last, taken);
  if (!file) return unexpected(std::move(file.error()));
  return CreatedFile{last, std::move(*file)};
}

std::string write_failure(std::string_view error) {
  return "write destination failed: " + std::string(error);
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

Expected<DownloadFile, std::string> DownloadFile::create(const fs::path& folder,
                                                         std::string_view name) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return unexpected("mkdir destination failed: " + error.message());
  auto partial = create_first_free(folder, fit_file_name("." + std::string(name) + ".part"));
  if (!partial) return unexpected(write_failure(partial.error()));
  return DownloadFile(folder, std::string(name), std::move(partial->path),
                      std::move(partial->file));
}

DownloadFile::DownloadFile(fs::path folder, std::string name, fs::path partial, LocalFile file)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      partial_(std::move(partial)),
      file_(std::move(file)) {}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      partial_(std::exchange(other.partial_, {})),
      file_(std::move(other.file_)) {}

DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    partial_ = std::exchange(other.partial_, {});
    file_ = std::move(other.file_);
  }
  return *this;
}

DownloadFile::~DownloadFile() { discard(); }

void DownloadFile::discard() {
  (void)file_.close();
  if (!partial_.empty()) ::unlink(partial_.c_str());
  partial_.clear();
}

Expected<void, std::string> DownloadFile::write(std::span<const std::uint8_t> bytes) {
  auto written = file_.write_all(bytes);
  if (!written) return unexpected(write_failure(written.error()));
  return {};
}

Expected<fs::path, std::string> DownloadFile::keep() {
  auto closed = file_.close();
  if (!closed) {
    discard();
    return unexpected(write_failure(closed.error()));
  }
  auto reserved = create_first_free(folder_, name_);
  if (!reserved) {
    discard();
    return unexpected(write_failure(reserved.error()));
  }
  (void)reserved->file.close();
  // The free name is held by an empty file of ours, made just now: the bytes take its place
  // in one step, so the name never shows a part of them.
  if (std::rename(partial_.c_str(), reserved->path.c_str()) != 0) {
    const int error = errno;
    ::unlink(reserved->path.c_str());
    discard();
    return unexpected(write_failure(os_error_text(error)));
  }
  partial_.clear();
  return std::move(reserved->path);
}

}  // namespace hollesmirn::native
