/*
 * Bounded history appends, a bounds-checked contact lookup, and a constructor that places the
 * contact list behind a shared const handle.
 */
#include "native/chat/chat_state.hpp"

#include <utility>

namespace hollesmirn::native {

std::string_view route_label(ContactRoute route) {
  return kContactRouteLabels[static_cast<std::size_t>(route)];
}

void ChatFields::append_message(ChatEntry entry) {
  // With 2000 entries held, the next append drops the oldest, so messages.size() stays 2000 while
  // appended keeps counting.
  if (messages.size() >= kMaxChatHistory) messages.pop_front();
  messages.push_back(std::move(entry));
  ++appended;
}

const ChatContact* ChatFields::selected_contact() const {
  return contacts && selected < contacts->size() ? &(*contacts)[selected] : nullptr;
}

std::shared_ptr<ChatState> ChatState::create(std::vector<ChatContact> contacts) {
  return std::make_shared<ChatState>(std::move(contacts));
}

ChatState::ChatState(std::vector<ChatContact> contacts) {
  fields_.contacts = std::make_shared<const ChatContacts>(std::move(contacts));
}

}  // namespace hollesmirn::native
