/*
 * check_upload_candidate runs its checks in a fixed order: ability, stat, regular file, size cap,
 * then a live slot. The first check that fails returns its UploadRejection, and no later check
 * runs, so a slot is taken only for a file that passed all the others. Most outcomes also leave a
 * "ui-picker:" line, but a failed stat or a non-regular file leaves none. UploadRejection turns
 * the case it holds into the user's notice or into its case name.
 */
#include "native/transfer/upload_guard.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>

namespace hollesmirn::native {

std::string UploadRejection::display() const {
  return std::visit(
      [](const auto& held) -> std::string {
        using Case = std::decay_t<decltype(held)>;
        // Each alternative gets its own compile-time branch; the final else is reached only by Io.
        if constexpr (std::is_same_v<Case, NotARegularFile>) {
          return "drop ignored — not a regular file";
        } else if constexpr (std::is_same_v<Case, OverUiCap>) {
          return "drop rejected — " + std::to_string(held.len) + " bytes is over the " +
                 std::to_string(held.cap) + "-byte UI cap";
        } else if constexpr (std::is_same_v<Case, NoUploadAbility>) {
          return "upload denied — your session lacks the file_upload ability";
        } else if constexpr (std::is_same_v<Case, TooManyConcurrent>) {
          return "too many transfers in flight (" + std::to_string(held.live) + " of " +
                 std::to_string(held.cap) + "); finish or cancel one first";
        } else {
          return "could not read file: " + held.text;
        }
      },
      kind);
}

std::string_view UploadRejection::debug_name() const {
  static constexpr std::string_view kNames[] = {"NotARegularFile", "OverUiCap", "NoUploadAbility",
                                                "TooManyConcurrent", "Io"};
  // Indexed by the variant's index, so this array must list the names in the same order as Kind's
  // alternatives, and a new case needs its name at the same position.
  return kNames[kind.index()];
}

Expected<AcceptedUpload, UploadRejection> check_upload_candidate(
    const std::shared_ptr<TransferState>& shared_state, bool file_upload_granted,
    const std::filesystem::path& path) {
  TransferState& state = *shared_state;
  if (!file_upload_granted) {
    push_diag_line(state, "ui-picker: FAIL no file_upload ability");
    return unexpected(UploadRejection{UploadRejection::NoUploadAbility{}});
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // errno is read straight after the failed stat, before any other call can change it.
    const std::error_code error(errno, std::generic_category());
    return unexpected(UploadRejection{UploadRejection::Io{error.message()}});
  }
  if (!S_ISREG(info.st_mode))
    return unexpected(UploadRejection{UploadRejection::NotARegularFile{}});
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // A size equal to the cap passes; one byte more is refused.
  if (size > kTransferSizeCap) {
    push_diag_line(state, "ui-picker: FAIL over UI cap len=" + std::to_string(size));
    return unexpected(UploadRejection{UploadRejection::OverUiCap{size, kTransferSizeCap}});
  }
  // On refusal the error holds the current live count, which is passed into the rejection and the
  // diagnostic.
  auto slot = UploadSlot::take(shared_state, kMaxLiveTransfers);
  if (!slot) {
    const std::uint64_t live = slot.error();
    push_diag_line(state, "ui-picker: FAIL too many concurrent live=" + std::to_string(live));
    return unexpected(UploadRejection{UploadRejection::TooManyConcurrent{live, kMaxLiveTransfers}});
  }
  push_diag_line(state, "ui-picker: PASS accepted len=" + std::to_string(size));
  // The slot moves to the caller, which now holds the live place for the upload.
  return AcceptedUpload{size, std::move(*slot)};
}

}  // namespace hollesmirn::native
