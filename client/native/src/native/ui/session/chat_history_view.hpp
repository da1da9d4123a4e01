#pragma once
// The chat window's own copy of the session's history, kept from frame to frame. Each frame
// takes only the entries appended since the last one, under the ChatState lock, and then
// draws without it, and only the rows that are in view: a long history of long messages
// costs neither the receive task a wait nor the UI thread a core.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "native/chat/chat_state.hpp"

namespace hollesmirn::native::ui {

class ChatHistoryView {
 public:
  // Brings the copy up to date; the history of another ChatState starts a new copy.
  void refresh(const std::shared_ptr<ChatState>& state);

  // The rows in view inside the current scroll area; follows new entries while the view is
  // at its end and stays where the user scrolled otherwise.
  void draw();

  [[nodiscard]] std::size_t size() const { return rows_.size(); }

 private:
  struct Row {
    std::string shown;     // "{from}: {text}" or "to {to}: {text}"
    float height = -1.0f;  // wrapped at laid_out_width_; below 0 until laid out
  };

  void lay_out(float width);

  std::weak_ptr<ChatState> source_;
  std::uint64_t copied_ = 0;  // entries of the source taken so far
  std::deque<Row> rows_;
  float laid_out_width_ = -1.0f;
  std::uint64_t laid_out_fonts_ = 0;  // the atlas's fill the heights were measured with
  std::vector<float> row_tops_;       // from the first row, one more than rows_: the total
};

}  // namespace hollesmirn::native::ui
