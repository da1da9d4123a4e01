#include "native/transfer/folder_upload.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "core/platform/environment.hpp"
#include "core/platform/process.hpp"
#include "core/platform/program_lookup.hpp"
#include "native/transfer/local_file.hpp"
#include "native/transfer/upload_sender.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNamePartLimit = 80;

bool is_kept_in_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The folder as zip must be given it: its own final component and the folder to run in.
// "x/", "." and ".." name a folder through their parent, so those are resolved first. A link
// to a folder is resolved too: zip stores a link it is given as the link, not the files of the
// folder the user picked. `shown_name` is what the user picked, for the archive's own name.
struct FolderPlace {
  fs::path parent;
  fs::path name;
  fs::path shown_name;
};

Expected<FolderPlace, std::string> folder_place(const fs::path& folder) {
  fs::path path = folder;
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  const fs::path shown_name = path.filename();
  const bool named_through_parent = shown_name.empty() || shown_name == "." || shown_name == "..";
  std::error_code error;
  if (named_through_parent || fs::is_symlink(path, error)) {
    path = fs::canonical(folder, error);
    if (error) return unexpected(error.message());
  }
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  return FolderPlace{parent, path.filename(), named_through_parent ? path.filename() : shown_name};
}

std::uint64_t millis_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

// A folder only this user can enter, so nobody can plant or swap the archive under us.
Expected<fs::path, std::string> private_archive_folder() {
  std::error_code error;
  const fs::path base = fs::absolute(core::platform::temporary_folder(), error);
  if (error) return unexpected(error.message());
  std::string pattern = (base / "hollesmirn-upload-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) return unexpected(os_error_text(errno));
  return fs::path(pattern);
}

std::string tool_detail(const core::platform::ProcessResult& result) {
  for (const std::string* output : {&result.standard_error, &result.standard_output}) {
    const std::string text = text::utf8_lossy(*output);
    const std::string_view trimmed = text::trim_unicode_whitespace(text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "no detail from archive tool";
}

// Runs zip in the folder's parent; the archive is there and not empty afterwards.
Expected<void, std::string> run_archiver(const fs::path& zip, const fs::path& archive,
                                         const FolderPlace& place) {
  core::platform::ProcessSpec invocation;
  // The folder's own name, not its display form: that is what exists on disk.
  invocation.arguments = {zip.native(), "-qry", core::platform::path_argument(archive.native()),
                          core::platform::path_argument(place.name.native())};
  invocation.working_directory = place.parent;
  auto run = core::platform::run_process(
      invocation,
      core::platform::RunOptions{.time_limit = std::chrono::milliseconds(kArchiveTimeLimit)});
  if (!run) return unexpected(run.error().message());
  if (run->timed_out) {
    return unexpected("archive tool did not finish within " +
                      std::to_string(kArchiveTimeLimit.count()) + " minutes");
  }
  if (!run->status.success()) {
    return unexpected("archive tool exited with " + run->status.text() + ": " + tool_detail(*run));
  }

  struct stat info {};
  if (::stat(archive.c_str(), &info) != 0) return unexpected(os_error_text(errno));
  if (info.st_size == 0) return unexpected(std::string("archive was empty"));
  return {};
}

}  // namespace

std::string archive_name_part(std::string_view base_name) {
  std::string part;
  for (std::size_t at = 0; at < base_name.size();) {
    // One "-" per character, so a non-ASCII character's bytes count once.
    const std::size_t length = text::decode_utf8_at(base_name, at).length;
    part.push_back(is_kept_in_name(base_name[at]) ? base_name[at] : '-');
    at += length;
  }
  const auto first = part.find_first_not_of('-');
  if (first == std::string::npos) return "folder";
  part = part.substr(first, part.find_last_not_of('-') - first + 1);
  if (part.size() > kNamePartLimit) part.resize(kNamePartLimit);
  return part;
}

Expected<fs::path, std::string> pack_folder(const fs::path& folder) {
  auto place = folder_place(folder);
  if (!place) return unexpected(std::move(place.error()));
  const std::string shown_name = text::utf8_lossy(place->shown_name.native());
  const std::string base_name =
      text::trim_unicode_whitespace(shown_name).empty() ? "folder" : shown_name;

  const auto path_value = core::platform::environment_text("PATH");
  const auto zip = core::platform::find_program_in(
      "zip", path_value ? std::optional<std::string_view>(*path_value) : std::nullopt,
      core::platform::ProgramLookup{.require_execute_bit = false});
  if (!zip) return unexpected(std::string("no folder archive tool available"));

  auto archive_folder = private_archive_folder();
  if (!archive_folder) return unexpected(std::move(archive_folder.error()));
  const fs::path archive = *archive_folder / ("hollesmirn-upload-" + archive_name_part(base_name) +
                                              "-" + std::to_string(millis_since_epoch()) + ".zip");
  auto packed = run_archiver(*zip, archive, *place);
  if (!packed) {
    std::error_code ignored;
    fs::remove_all(*archive_folder, ignored);
    return unexpected(std::move(packed.error()));
  }
  return archive;
}

void upload_picked_path(const TransferContext& context, const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    push_notice(*context.state, "upload ignored - could not read path: " + os_error_text(errno));
    return;
  }
  if (!S_ISDIR(info.st_mode)) {
    start_upload(context, path);
    return;
  }
  auto archive = pack_folder(path);
  if (!archive) {
    push_notice(*context.state, "folder upload failed: " + archive.error());
    return;
  }
  push_notice(*context.state, "folder packaged; uploading ZIP to workspace -> " +
                                  text::utf8_lossy(archive->filename().native()));
  start_upload(context, *archive);
}

}  // namespace hollesmirn::native
