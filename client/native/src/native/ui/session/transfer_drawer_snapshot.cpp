/*
 * Copies the transfer table into a per-frame snapshot under one lock, and removes the newest
 * notice when the drawer asks. Both functions lock state.mutex themselves. The snapshot function
 * also writes to the table: it drops the oldest notices beyond kKeptNotices.
 */
#include "native/ui/session/transfer_drawer_snapshot.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace hollesmirn::native::ui {

TransferDrawerSnapshot take_transfer_drawer_snapshot(TransferState& state) {
  TransferDrawerSnapshot snapshot;
  std::lock_guard lock(state.mutex);
  // Trims from the front, the oldest end. With 40 notices the excess is 8, the first 8 are erased,
  // and the newest 32 stay.
  if (state.notices.size() > kKeptNotices) {
    const auto excess = static_cast<std::ptrdiff_t>(state.notices.size() - kKeptNotices);
    state.notices.erase(state.notices.begin(), state.notices.begin() + excess);
  }
  const std::size_t shown = std::min(state.rows.size(), kDrawerRows);
  snapshot.rows.assign(state.rows.begin(), state.rows.begin() + static_cast<std::ptrdiff_t>(shown));
  // Counts both table rows past kDrawerRows and rows already forgotten. For example, 11 rows and 3
  // forgotten give 8 shown and 6 hidden.
  snapshot.hidden_count = state.rows.size() - shown + state.forgotten_rows;
  // Lines are kept as they are shown (push_notice, push_diag_line).
  if (!state.notices.empty()) snapshot.latest_notice = state.notices.back();
  const std::size_t crumbs = std::min(state.breadcrumbs.size(), kDrawerBreadcrumbs);
  snapshot.breadcrumbs.reserve(crumbs);
  // Walking from rbegin copies the last crumbs first, giving newest-first order when crumbs are
  // appended at the back.
  for (auto crumb = state.breadcrumbs.rbegin();
       crumb != state.breadcrumbs.rbegin() + static_cast<std::ptrdiff_t>(crumbs); ++crumb) {
    snapshot.breadcrumbs.push_back(*crumb);
  }
  snapshot.downloads_dir = state.downloads_dir;
  snapshot.open_to_confirm = state.open_to_confirm;
  return snapshot;
}

void dismiss_latest_notice(TransferState& state) {
  std::lock_guard lock(state.mutex);
  // Pops the back, which is the entry the snapshot showed as latest_notice.
  if (!state.notices.empty()) state.notices.pop_back();
}

}  // namespace hollesmirn::native::ui
