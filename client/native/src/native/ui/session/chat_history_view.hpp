#pragma once
// The chat window's own copy of the session's history, kept from frame to frame. Each frame
// takes only the entries appended since the last one, under the ChatState lock, and then
// draws without it, and only the rows that are in view: a long history of long messages
// costs neither the receive task a wait nor the UI thread a core.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "native/chat/chat_state.hpp"

namespace hollesmirn::native::ui {

// The sender item of an entry: "{from}:" or "to {to}:", each name with its invisible
// characters written out (text::with_invisibles_written_out).
[[nodiscard]] std::string sender_item(const ChatEntry& entry);

// Points the message text is drawn right of its sender item's column, so no message line can
// begin where a sender begins.
inline constexpr float kChatMessageIndent = 14.0f;

class ChatHistoryView {
 public:
  // Brings the copy up to date; the history of another ChatState starts a new copy.
  void refresh(const std::shared_ptr<ChatState>& state);

  // The rows in view inside the current scroll area; follows new entries while the view is
  // at its end and stays where the user scrolled otherwise.
  void draw();

  [[nodiscard]] std::size_t size() const { return rows_.size(); }

 private:
  // Each entry is its sender item (strong, brand) on a line of its own, then its text
  // (ink) indented below it.
  struct Row {
    std::string sender;    // sender_item()
    std::string text;      // the message as received or sent
    float height = -1.0f;  // both parts, wrapped at laid_out_width_; below 0 until laid out
  };

  void lay_out(float width);
  // The height of a row's two parts, one item spacing apart.
  [[nodiscard]] static float row_height(const Row& row, float width, float text_width,
                                        float spacing);

  std::weak_ptr<ChatState> source_;
  std::uint64_t copied_ = 0;  // entries of the source taken so far
  std::deque<Row> rows_;
  float laid_out_width_ = -1.0f;
  std::uint64_t laid_out_fonts_ = 0;  // the atlas's fill the heights were measured with
  std::vector<float> row_tops_;       // from the first row, one more than rows_: the total
};

}  // namespace hollesmirn::native::ui
