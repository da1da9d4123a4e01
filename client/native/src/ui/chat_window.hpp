#pragma once
// The chat window's content: the session's contacts on the left, the chosen contact's
// header, the history and the composer on the right. Everything shown lives in the
// session's ChatState; a send goes on the outbound chat queue without waiting.

#include <memory>

#include "chat/chat_state.hpp"

namespace hollesmirn::native::ui {

inline constexpr const char* kChatWindowTitle = "Hollesmirn chat";
inline constexpr const char* kChatDenied = "Chat denied by session policy";
inline constexpr const char* kChatConnecting = "Chat is connecting";
inline constexpr const char* kChatComposerPlaceholder = "Type a message";

// Inside the current window. `slot` is the session's chat slot, null while it is empty.
void draw_chat_window(bool chat_granted, const std::shared_ptr<ChatSlot>& slot);
void draw_chat_body(ChatSlot& slot);
void draw_chat_contacts(ChatState& state);
void draw_chat_composer(ChatQueue::Sender& outbound, ChatState& state);
void draw_chat_messages(ChatState& state);

}  // namespace hollesmirn::native::ui
