/*
 * Turns the paths the user copied into uploads and a format-list message. local_clipboard_file
 * describes each path with lstat, and check_clipboard_file_list refuses the whole list on the
 * first entry that breaks a rule. offer_clipboard_files then starts one upload per path and
 * announces only the uploads that started. The sequence passed by reference is raised only when a
 * list is actually built. Rejections and skipped files go both to the log and to the transfer
 * state's diagnostic lines.
 */
#include "native/clipboard/clipboard_file_paste.hpp"

#include <sys/stat.h>

#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "base/log/log.hpp"
#include "base/text/bounded_text.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "native/log_targets.hpp"
#include "native/transfer/upload_guard.hpp"
#include "native/transfer/upload_sender.hpp"

namespace hollesmirn::native {
namespace {

// C0 controls, DEL, and the C1 controls U+0080..U+009F.
bool has_control_character(std::string_view name) {
  // Steps by the decoder's length; a step with no code point (an invalid sequence) is passed over,
  // not counted as a control character.
  for (std::size_t at = 0; at < name.size();) {
    const text::Utf8Step step = text::decode_utf8_at(name, at);
    if (step.code_point && text::is_control_character(*step.code_point)) return true;
    at += step.length;
  }
  return false;
}

// The rejection as "Case { field: value, ... }" or "Case(\"text\")", for the log.
std::string debug_text(const UploadRejection& rejection) {
  // Cases other than the three handled below add nothing after their name.
  std::string text(rejection.debug_name());
  std::visit(
      [&text](const auto& held) {
        using Case = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Case, UploadRejection::OverUiCap>) {
          text +=
              " { len: " + std::to_string(held.len) + ", cap: " + std::to_string(held.cap) + " }";
        } else if constexpr (std::is_same_v<Case, UploadRejection::TooManyConcurrent>) {
          text +=
              " { live: " + std::to_string(held.live) + ", cap: " + std::to_string(held.cap) + " }";
        } else if constexpr (std::is_same_v<Case, UploadRejection::Io>) {
          text += "(" + log::quoted_text(held.text) + ")";
        }
      },
      rejection.kind);
  return text;
}

std::string entries_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

}  // namespace

LocalClipboardFile local_clipboard_file(const std::filesystem::path& path) {
  LocalClipboardFile file;
  // The name is set before lstat, so a missing or unreadable path still reports its name, with
  // exists left false.
  file.name = text::utf8_lossy(path.filename().native());
  struct stat info {};
  // lstat rather than stat: a symbolic link is described as itself, so the list check sees
  // is_symlink and refuses it instead of following it.
  if (::lstat(path.c_str(), &info) != 0) return file;
  file.exists = true;
  // A directory's or link's size is kept as lstat gives it, but the list check refuses those
  // entries before it compares sizes.
  file.size = static_cast<std::uint64_t>(info.st_size);
  file.is_dir = S_ISDIR(info.st_mode);
  file.is_symlink = S_ISLNK(info.st_mode);
  file.is_file = S_ISREG(info.st_mode);
  return file;
}

std::string_view ClipboardFileError::display() const {
  static constexpr std::string_view kTexts[] = {
      "clipboard file list is empty",
      "clipboard file list has too many entries for stage D1",
      "clipboard file entry is not a regular file",
      "clipboard file entry is a symlink",
      "clipboard file entry is missing or unreadable",
      "clipboard file entry exceeds the per-file cap",
      "clipboard file list exceeds the aggregate cap",
      "clipboard file entry has an unsafe name",
      "clipboard file list has duplicate destination names",
  };
  // The texts are indexed by the variant's index, so their order must match Kind's alternatives;
  // the assert catches a wrong count, not a wrong order.
  static_assert(std::size(kTexts) == std::variant_size_v<Kind>);
  return kTexts[kind.index()];
}

bool is_safe_file_name(std::string_view name) {
  // The name is trimmed first, so a name of only whitespace counts as empty, and the byte limit
  // applies to the trimmed form.
  const std::string_view trimmed = text::trim_unicode_whitespace(name);
  if (trimmed.empty() || trimmed.size() > text::kMaxNameBytes) return false;
  if (trimmed == "." || trimmed == "..") return false;
  if (trimmed.find_first_of("/\\") != std::string_view::npos) return false;
  // This also refuses ".." inside a name, such as "a..b", which is stricter than the two dot names
  // above.
  if (trimmed.find("..") != std::string_view::npos) return false;
  return !has_control_character(trimmed);
}

Expected<std::vector<core::wire::ClipboardFileEntry>, ClipboardFileError> check_clipboard_file_list(
    const std::vector<LocalClipboardFile>& files, std::uint64_t per_file_cap,
    std::uint64_t aggregate_cap) {
  using E = ClipboardFileError;
  // The first rule that fails decides the error. Within each file the checks run as existence,
  // link, type, name, size, total, duplicate, so a missing file whose name repeats an earlier one
  // reports Unreadable.
  if (files.empty()) return unexpected(E{E::Empty{}});
  if (files.size() > kMaxPastedFiles) return unexpected(E{E::TooManyEntries{}});
  std::uint64_t total = 0;
  std::unordered_set<std::string_view> names;
  for (const auto& file : files) {
    if (!file.exists) return unexpected(E{E::Unreadable{}});
    if (file.is_symlink) return unexpected(E{E::Symlink{}});
    if (file.is_dir || !file.is_file) return unexpected(E{E::NotRegularFile{}});
    if (!is_safe_file_name(file.name)) return unexpected(E{E::UnsafeName{}});
    if (file.size > per_file_cap) return unexpected(E{E::OverPerFileCap{}});
    // This is a saturating add. With total 10 and a size of UINT64_MAX - 5 the sum would wrap, so
    // it is pinned at UINT64_MAX and the aggregate test refuses it.
    total = file.size > UINT64_MAX - total ? UINT64_MAX : total + file.size;
    if (total > aggregate_cap) return unexpected(E{E::OverAggregateCap{}});
    // Duplicates are compared on the trimmed name, so "a.txt" and " a.txt " collide. The views
    // point into `files`, which outlives the set.
    if (!names.insert(text::trim_unicode_whitespace(file.name)).second) {
      return unexpected(E{E::DuplicateNames{}});
    }
  }
  std::vector<core::wire::ClipboardFileEntry> entries;
  entries.reserve(files.size());
  for (const auto& file : files) {
    // The name and the relative path both get the file's name as read; transfer ids are added
    // later, when the uploads start.
    entries.push_back(core::wire::ClipboardFileEntry{file.name, file.name, false, file.size,
                                                     std::nullopt, std::nullopt});
  }
  return entries;
}

void offer_clipboard_files(const std::vector<std::string>& paths, const TransferContext& context,
                           core::session::ByteQueue::Sender& clipboard_outbound,
                           std::uint64_t& sequence) {
  TransferState& state = *context.state;
  std::vector<LocalClipboardFile> files;
  files.reserve(paths.size());
  for (const auto& path : paths) files.push_back(local_clipboard_file(path));

  // The default caps are used here: 100 MiB per file and 100 MiB for the whole list.
  auto checked = check_clipboard_file_list(files);
  if (!checked) {
    const std::string_view reason = checked.error().display();
    log::info(kProgramLogTarget, "clipboard: file paste rejected",
              {{"reason", reason}, {"count", paths.size()}});
    push_diag_line(state, "clipboard-file: REJECT " + std::string(reason) + " (" +
                              entries_text(paths.size()) + ")");
    return;
  }

  // The live count is taken under the state mutex, but the lock is released before any upload
  // starts, so the count is only a snapshot.
  std::uint64_t live = 0;
  {
    std::lock_guard lock(state.mutex);
    live = count_live_transfers(state);
  }
  // Either every file fits or none is tried. With 2 transfers live and 3 files copied, the paste
  // is deferred whenever kMaxLiveTransfers is below 5.
  if (live + paths.size() > kMaxLiveTransfers) {
    log::info(kProgramLogTarget, "clipboard: file paste deferred (transfer budget full)",
              {{"live", live}, {"want", paths.size()}, {"cap", kMaxLiveTransfers}});
    push_diag_line(state, "clipboard-file: BUSY live=" + std::to_string(live) +
                              " want=" + std::to_string(paths.size()) +
                              " cap=" + std::to_string(kMaxLiveTransfers));
    return;
  }

  std::vector<core::wire::ClipboardFileEntry> started;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::filesystem::path path(paths[i]);
    // Each file is checked again on its own; a refusal skips only that file, and the loop goes on
    // with the rest.
    auto accepted = check_upload_candidate(context.state, context.abilities.file_upload, path);
    if (!accepted) {
      log::info(kProgramLogTarget, "clipboard: file upload not started",
                {{"reason", debug_text(accepted.error())}});
      push_diag_line(state, "clipboard-file: skip 1 (" + accepted.error().display() + ")");
      continue;
    }
    std::string transfer_id = next_transfer_id();
    if (auto refused = start_upload_sender(context, path, transfer_id, std::move(accepted->slot))) {
      log::info(kProgramLogTarget, "clipboard: file upload not started", {{"reason", *refused}});
      push_diag_line(state, "clipboard-file: skip 1 (" + *refused + ")");
      continue;
    }
    // The index i pairs each path with its checked entry, because the check returns one entry per
    // file, in input order.
    core::wire::ClipboardFileEntry entry = std::move((*checked)[i]);
    entry.transfer_id = std::move(transfer_id);
    started.push_back(std::move(entry));
  }
  // When nothing started, no format list is sent and the sequence stays as it was.
  if (started.empty()) return;

  const std::size_t count = started.size();
  ++sequence;
  const ClipboardFormatList list = make_format_list(sequence, std::move(started));
  // A list that fails validation, or a refused try_send, goes unsent even though its uploads
  // already started; the OFFER diagnostic line is written either way.
  if (is_valid_format_list(list)) (void)clipboard_outbound.try_send(encode_format_list(list));
  push_diag_line(state, "clipboard-file: OFFER started=" + std::to_string(count));
}

}  // namespace hollesmirn::native
