#pragma once
// Pasting copied local files into the workspace: the copied paths are checked, each file is
// uploaded through the transfer table, and a format list naming the files and their
// transfer ids is sent on the clipboard channel, so the workspace can offer them for pasting.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/util/error_variant.hpp"
#include "base/util/expected.hpp"
#include "core/session/session_core.hpp"
#include "core/wire/clipboard_envelope.hpp"
#include "native/clipboard/clipboard_format_list.hpp"
#include "native/transfer/transfer_context.hpp"

namespace hollesmirn::native {

inline constexpr std::size_t kMaxPastedFiles = 4;
inline constexpr std::uint64_t kPastedFileCap = 104857600;
inline constexpr std::uint64_t kPastedTotalCap = 104857600;

// What one copied path is, read without following a symbolic link.
struct LocalClipboardFile {
  std::string name;  // the final component, UTF-8 (invalid sequences replaced)
  std::uint64_t size = 0;
  bool is_dir = false;
  bool is_symlink = false;
  bool is_file = false;
  bool exists = false;
};

[[nodiscard]] LocalClipboardFile local_clipboard_file(const std::filesystem::path& path);

struct ClipboardFileError : ErrorVariant<ClipboardFileError> {
  struct Empty {};
  struct TooManyEntries {};
  struct NotRegularFile {};
  struct Symlink {};
  struct Unreadable {};
  struct OverPerFileCap {};
  struct OverAggregateCap {};
  struct UnsafeName {};
  struct DuplicateNames {};
  using Kind = std::variant<Empty, TooManyEntries, NotRegularFile, Symlink, Unreadable,
                            OverPerFileCap, OverAggregateCap, UnsafeName, DuplicateNames>;

  explicit ClipboardFileError(Kind case_held) : kind(case_held) {}
  Kind kind;

  [[nodiscard]] std::string_view display() const;
};

// Trimmed: 1 to 255 bytes, not "." or "..", no "..", "/", "\" and no control character.
[[nodiscard]] bool is_safe_file_name(std::string_view name);

// One entry per file, in order, without transfer ids; or the first refusal.
[[nodiscard]] Expected<std::vector<core::wire::ClipboardFileEntry>, ClipboardFileError>
check_clipboard_file_list(const std::vector<LocalClipboardFile>& files,
                          std::uint64_t per_file_cap = kPastedFileCap,
                          std::uint64_t aggregate_cap = kPastedTotalCap);

// Checks and uploads the copied files and announces those whose upload started.
// `sequence` counts the format lists built in this session.
void offer_clipboard_files(const std::vector<std::string>& paths, const TransferContext& context,
                           core::session::ByteQueue::Sender& clipboard_outbound,
                           std::uint64_t& sequence);

}  // namespace hollesmirn::native
