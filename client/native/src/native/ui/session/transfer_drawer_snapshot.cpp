#include "native/ui/session/transfer_drawer_snapshot.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "base/text/bounded_text.hpp"

namespace hollesmirn::native::ui {

TransferDrawerSnapshot take_transfer_drawer_snapshot(TransferState& state) {
  TransferDrawerSnapshot snapshot;
  std::lock_guard lock(state.mutex);
  if (state.notices.size() > kKeptNotices) {
    const auto excess = static_cast<std::ptrdiff_t>(state.notices.size() - kKeptNotices);
    state.notices.erase(state.notices.begin(), state.notices.begin() + excess);
  }
  const std::size_t shown = std::min(state.rows.size(), kDrawerRows);
  snapshot.rows.assign(state.rows.begin(), state.rows.begin() + static_cast<std::ptrdiff_t>(shown));
  snapshot.hidden_count = state.rows.size() - shown + state.forgotten_rows;
  // Lines are kept at up to a kilobyte; each is shown as one line of a few hundred characters.
  if (!state.notices.empty()) {
    snapshot.latest_notice = text::one_line_for_display(state.notices.back());
  }
  const std::size_t crumbs = std::min(state.breadcrumbs.size(), kDrawerBreadcrumbs);
  snapshot.breadcrumbs.reserve(crumbs);
  for (auto crumb = state.breadcrumbs.rbegin();
       crumb != state.breadcrumbs.rbegin() + static_cast<std::ptrdiff_t>(crumbs); ++crumb) {
    snapshot.breadcrumbs.push_back(text::one_line_for_display(*crumb));
  }
  snapshot.downloads_dir = state.downloads_dir;
  snapshot.open_to_confirm = state.open_to_confirm;
  return snapshot;
}

void dismiss_latest_notice(TransferState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.notices.empty()) state.notices.pop_back();
}

}  // namespace hollesmirn::native::ui
