#pragma once
// What one frame of the transfer drawer shows, copied out of the session's transfer table
// under one short hold of its mutex, so nothing is drawn while the table is locked.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native::ui {

inline constexpr std::size_t kDrawerRows = 8;
inline constexpr std::size_t kDrawerBreadcrumbs = 12;
// The notice list grows without bound elsewhere; the drawer keeps the newest this many.
inline constexpr std::size_t kKeptNotices = 32;

struct TransferDrawerSnapshot {
  std::vector<TransferRecord> rows;  // the newest rows, in table order
  std::size_t hidden_count = 0;      // rows beyond those, kept or forgotten
  std::optional<std::string> latest_notice;
  std::vector<std::string> breadcrumbs;  // the newest, newest first
  std::optional<std::filesystem::path> downloads_dir;
  std::optional<std::filesystem::path> open_to_confirm;  // a runnable download the user opens
};

// Trims the notices to the newest kKeptNotices, then copies the snapshot.
[[nodiscard]] TransferDrawerSnapshot take_transfer_drawer_snapshot(TransferState& state);

// Removes the newest notice, if any.
void dismiss_latest_notice(TransferState& state);

}  // namespace hollesmirn::native::ui
