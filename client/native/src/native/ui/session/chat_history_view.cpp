/*
 * Keeps ChatHistoryView's copy of a ChatState's history. refresh copies, under the lock, only the
 * entries appended since the last call and trims the copy to the source's length. lay_out measures
 * each row's wrapped height once per width and font fill, and keeps running tops in row_tops_.
 * draw binary-searches those tops for the first visible row, positions only the rows in view, and
 * ends with an empty item at the total height. Each frame calls refresh first, then draw, inside a
 * scrolling child window.
 */
#include "native/ui/session/chat_history_view.hpp"

#include <imgui.h>

#include <algorithm>

#include "base/text/bounded_text.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kHistoryTextSize = 12.0f;
const TextLook kHistoryLook{kHistoryTextSize, FontFace::Regular, colours::ink};
const TextLook kSenderLook{kHistoryTextSize, FontFace::Bold, colours::brand};

// Owner-based equivalence: a weak_ptr keeps its control block alive, so a new ChatState can never
// compare as the same owner, even after the old one is destroyed.
bool same_owner(const std::weak_ptr<ChatState>& a, const std::shared_ptr<ChatState>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::string sender_item(const ChatEntry& entry) {
  return entry.incoming ? text::with_invisibles_written_out(entry.from) + ":"
                        : "to " + text::with_invisibles_written_out(entry.to) + ":";
}

void ChatHistoryView::refresh(const std::shared_ptr<ChatState>& state) {
  if (!same_owner(source_, state)) {
    *this = ChatHistoryView{};
    source_ = state;
  }
  std::size_t kept = 0;
  std::uint64_t new_entries = 0;
  {
    auto fields = state->lock();
    const std::uint64_t appended = fields->appended;
    kept = fields->messages.size();
    // appended is a running total, so appended - copied_ is how many entries arrived since the
    // last call, capped by how many the source still holds. For example, copied_ 10, appended 15,
    // kept 3 takes only the last 3.
    new_entries = std::min<std::uint64_t>(appended - copied_, kept);
    for (auto entry = fields->messages.end() - static_cast<std::ptrdiff_t>(new_entries);
         entry != fields->messages.end(); ++entry) {
      rows_.push_back(Row{sender_item(*entry), entry->text});
    }
    copied_ = appended;
  }
  // The source forgets its oldest entries once its history is full; so does the copy.
  while (rows_.size() > kept) rows_.pop_front();
  // New rows are still unmeasured and row_tops_ must gain an entry for each, so the cache is
  // rebuilt on the next lay_out.
  if (new_entries != 0) row_tops_.clear();
}

// Measured the same way draw lays the row out: the sender wrapped at the full width, the text at
// the indented width.
float ChatHistoryView::row_height(const Row& row, float width, float text_width, float spacing) {
  auto height = [](const std::string& text, const TextLook& look, float wrap) {
    ImGui::PushFont(font(look.face, look.size));
    const float h = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap).y;
    ImGui::PopFont();
    return h;
  };
  return height(row.sender, kSenderLook, width) + spacing +
         height(row.text, kHistoryLook, text_width);
}

void ChatHistoryView::lay_out(float width) {
  // New glyphs change the widths of the characters they replace, and so the wrapping.
  if (width != laid_out_width_ || fonts_filled() != laid_out_fonts_) {
    for (Row& row : rows_) row.height = -1.0f;
    laid_out_width_ = width;
    laid_out_fonts_ = fonts_filled();
    row_tops_.clear();
  }
  // The cache is current when it holds one top per row plus the total.
  if (row_tops_.size() == rows_.size() + 1) return;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float text_width = std::max(width - kChatMessageIndent, 1.0f);
  // Rebuilt from zero, but only rows with a negative height are measured again; after an append
  // that is just the new rows.
  row_tops_.assign(1, 0.0f);
  for (Row& row : rows_) {
    if (row.height < 0.0f) row.height = row_height(row, width, text_width, spacing);
    row_tops_.push_back(row_tops_.back() + row.height + spacing);
  }
}

void ChatHistoryView::draw() {
  // Read before anything is drawn, so rows added this frame extend the scroll range and the view
  // still follows them.
  const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
  const float width = ImGui::GetContentRegionAvail().x;
  lay_out(width);
  const float origin = ImGui::GetCursorPosY();
  // The scroll position in row_tops_'s coordinates, where the first row starts at 0.
  const float view_top = ImGui::GetScrollY() - origin;
  const float view_bottom = view_top + ImGui::GetWindowHeight();
  // Rows whose span [top, next top) meets the view.
  const auto first = std::upper_bound(row_tops_.begin(), row_tops_.end() - 1, view_top);
  // upper_bound finds the first top past view_top; the row before it holds view_top. With tops {0,
  // 40, 90, 130} and view_top 50, it finds index 2, so drawing begins at row 1.
  const std::size_t begin = first == row_tops_.begin() ? 0 : (first - row_tops_.begin()) - 1;
  const float left = ImGui::GetCursorPosX();
  const float text_width = std::max(width - kChatMessageIndent, 1.0f);
  // Stops at the first row whose top lies below the view.
  for (std::size_t i = begin; i < rows_.size() && row_tops_[i] < view_bottom; ++i) {
    ImGui::SetCursorPos(ImVec2(left, origin + row_tops_[i]));
    label(rows_[i].sender, kSenderLook, width);
    ImGui::SetCursorPosX(left + kChatMessageIndent);
    label(rows_[i].text, kHistoryLook, text_width);
  }
  ImGui::SetCursorPosX(left);
  // An empty item at the end gives the area its full height and the end to scroll to.
  ImGui::SetCursorPosY(origin + row_tops_.back());
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  // Puts the area's bottom at the window's bottom, keeping the newest row in view.
  if (at_end) ImGui::SetScrollHereY(1.0f);
}

}  // namespace hollesmirn::native::ui
