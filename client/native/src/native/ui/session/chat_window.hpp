#pragma once
// The chat window's content: the session's contacts on the left, the chosen contact's
// header, the history and the composer on the right. Everything shown lives in the
// session's ChatState; a send goes on the outbound chat queue without waiting.

#include <memory>

#include "native/chat/chat_state.hpp"
#include "native/ui/session/chat_history_view.hpp"

namespace hollesmirn::native::ui {

inline constexpr const char* kChatWindowTitle = "Hollesmirn chat";
inline constexpr const char* kChatDenied = "Chat denied by session policy";
inline constexpr const char* kChatConnecting = "Chat is connecting";
inline constexpr const char* kChatComposerPlaceholder = "Type a message";

// Inside the current window. `slot` is the session's chat slot, null while it is empty;
// `history` is the window's copy of the history, kept by its owner from frame to frame. The
// ChatState lock is held only to copy and to write back, never while drawing.
void draw_chat_window(bool chat_granted, const std::shared_ptr<ChatSlot>& slot,
                      ChatHistoryView& history);
void draw_chat_body(ChatSlot& slot, ChatHistoryView& history);
void draw_chat_contacts(ChatState& state);
void draw_chat_composer(core::session::ByteQueue::Sender& outbound,
                        const std::shared_ptr<ChatState>& state, ChatHistoryView& history);
void draw_chat_messages(const std::shared_ptr<ChatState>& state, ChatHistoryView& history);

}  // namespace hollesmirn::native::ui
