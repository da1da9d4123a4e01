#pragma once
// Where a download goes: the downloads folder, the partial file it is written into as it
// arrives and the free path next to existing files it is kept under, all under the name
// text::saved_file_name gives it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"
#include "native/transfer/local_file.hpp"

namespace hollesmirn::native {

// How many "{stem} ({n}){ext}" alternatives are tried when the name is taken.
inline constexpr int kMaxNumberedNames = 1023;

// The chosen folder, else XDG_DOWNLOAD_DIR, else "Downloads" in HOME, else the working folder.
[[nodiscard]] std::filesystem::path downloads_folder(
    const std::optional<std::filesystem::path>& chosen);

// A download on its way to the disk. Each chunk is written as it arrives, into a hidden
// partial file of its own in the downloads folder (".{name}.part", created afresh, never
// through a link), so a chunk that cannot be kept is known before it is acknowledged. Kept,
// the bytes take the first free name of `name`, "name (1)" and so on, never replacing or
// following anything there; otherwise the partial file goes with the object.
class DownloadFile {
 public:
  // Creates the folder (and parents) and the partial file. The failure reason
  // ("mkdir destination failed: {}" / "write destination failed: {}").
  [[nodiscard]] static Expected<DownloadFile, std::string> create(
      const std::filesystem::path& folder, std::string_view name);

  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&& other) noexcept;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  // Removes the partial file unless it was kept.
  ~DownloadFile();

  // "write destination failed: {}" when the bytes could not all be written.
  [[nodiscard]] Expected<void, std::string> write(std::span<const std::uint8_t> bytes);
  // Closes the file and gives it its name; the saved path, or the failure reason.
  [[nodiscard]] Expected<std::filesystem::path, std::string> keep();

 private:
  DownloadFile(std::filesystem::path folder, std::string name, std::filesystem::path partial,
               LocalFile file);
  void discard();

  std::filesystem::path folder_;
  std::string name_;
  std::filesystem::path partial_;  // empty once kept or discarded
  LocalFile file_;
};

}  // namespace hollesmirn::native
