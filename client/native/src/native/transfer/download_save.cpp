/*
 * Saves a download: it picks the folder, writes the bytes into a hidden partial file, and on keep
 * renames that file onto the first free form of the download's name in the folder. A DownloadFile
 * owns its partial file, and its destructor, move assignment and each failed keep remove it, so
 * only a kept download stays on disk. Calls go create, then any number of writes, then keep.
 */
#include "native/transfer/download_save.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "base/text/saved_name.hpp"
#include "core/platform/environment.hpp"
#include "native/transfer/local_file.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

std::uint64_t micros_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  // A clock set before 1970 gives a negative count, which is held at zero.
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
    const fs::path path = folder / (n == 0 ? std::string(name) : text::numbered_file_name(name, n));
    bool taken = false;
    auto file = LocalFile::create_new(path, taken);
    if (file) return CreatedFile{path, std::move(*file)};
    // Only a name already taken moves on to the next; any other failure, such as a denied folder,
    // ends the search at once.
    if (!taken) return unexpected(std::move(file.error()));
  }
  // The microsecond name is tried once; if it is taken too, creation fails.
  const fs::path last =
      folder / text::fit_file_name(std::string(name) + "." + std::to_string(micros_since_epoch()));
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
  // With no HOME either, the working folder is used, or "." when even that cannot be read.
  fs::path here = fs::current_path(error);
  return error ? fs::path(".") : here;
}

Expected<DownloadFile, std::string> DownloadFile::create(const fs::path& folder,
                                                         std::string_view name) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return unexpected("mkdir destination failed: " + error.message());
  // For a download named a.txt the bytes go to .a.txt.part (as fit_file_name leaves it), or to a
  // numbered form of that name when it is taken.
  auto partial = create_first_free(folder, text::fit_file_name("." + std::string(name) + ".part"));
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
    // The partial file this object held is removed before it takes over the other's.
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
  // An empty partial_ marks a kept or moved-from download, and nothing is unlinked then.
  if (!partial_.empty()) ::unlink(partial_.c_str());
  partial_.clear();
}

Expected<void, std::string> DownloadFile::write(std::span<const std::uint8_t> bytes) {
  auto written = file_.write_all(bytes);
  if (!written) return unexpected(write_failure(written.error()));
  return {};
}

Expected<fs::path, std::string> DownloadFile::keep() {
  // A failure at close discards the download rather than keep a file that may be short.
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
    // errno is read before unlink and discard can change it; the reserved empty file is ours and
    // is removed, so no empty name is left.
    const int error = errno;
    ::unlink(reserved->path.c_str());
    discard();
    return unexpected(write_failure(os_error_text(error)));
  }
  // Cleared so that the destructor's discard leaves the kept file alone.
  partial_.clear();
  return std::move(reserved->path);
}

}  // namespace hollesmirn::native
