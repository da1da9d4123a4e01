#pragma once
// Sending what the user composed to the chosen contact: the text is trimmed and checked,
// put on the outbound chat queue without waiting, and on success added to the history and
// cleared from the composer. Every failure goes to the status line; nothing is retried.

#include <chrono>

#include "native/chat/chat_state.hpp"

namespace hollesmirn::native {

inline constexpr const char* kChatEmptyMessage = "message is empty";
inline constexpr const char* kChatMessageTooLong = "message is longer than 4000 characters";

// Takes the state's lock only to copy and to write back, never while queueing.
void send_composed_chat_message(ChatState& state, core::session::ByteQueue::Sender& outbound,
                                std::chrono::system_clock::time_point now);

}  // namespace hollesmirn::native
