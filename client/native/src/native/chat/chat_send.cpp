/*
 * Copies the selected contact and composer text under the lock, checks the trimmed text with the
 * lock released, then queues the encoded message without waiting and writes the outcome back under
 * a second lock.
 */
#include "native/chat/chat_send.hpp"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "native/chat/chat_message.hpp"

namespace hollesmirn::native {

void send_composed_chat_message(ChatState& state, core::session::ByteQueue::Sender& outbound,
                                std::chrono::system_clock::time_point now) {
  ChatContact contact;
  std::string composed;
  {
    auto fields = state.lock();
    const ChatContact* selected = fields->selected_contact();
    // With no contact selected nothing is sent and the status line is left as it was.
    if (selected == nullptr) return;
    contact = *selected;
    composed = fields->compose_text;
  }
  std::string text(text::trim_unicode_whitespace(composed));
  std::optional<std::string> refusal;
  if (text.empty()) {
    refusal = kChatEmptyMessage;
  } else if (text::utf8_character_count(text) > kMaxChatTextCharacters) {
    refusal = kChatMessageTooLong;
  }
  if (refusal) {
    state.lock()->status = std::move(refusal);
    return;
  }

  auto sent = outbound.try_send(encode_chat_message(outbound_chat_message(contact, text, now)));
  auto fields = state.lock();
  if (!sent) {
    fields->status = fmt::format("chat send failed: {}", sent.error().text());
    return;
  }
  // The history gets the trimmed text, not the composer's raw text, with "me" as the sender.
  fields->append_message(ChatEntry{"me", contact.display_name, std::move(text), false});
  fields->compose_text.clear();
  fields->status.reset();
}

}  // namespace hollesmirn::native
