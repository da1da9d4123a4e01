#pragma once
// The session's chat receiver: every payload of the inbound chat queue becomes one entry of
// the history. Ends, silently, when the queue closes (the session core has ended).

#include <asio/awaitable.hpp>

#include <memory>

#include "native/chat/chat_state.hpp"

namespace hollesmirn::native {

[[nodiscard]] asio::awaitable<void> chat_receive_task(core::session::ByteQueue::Receiver inbound,
                                                      std::shared_ptr<ChatState> state);

}  // namespace hollesmirn::native
