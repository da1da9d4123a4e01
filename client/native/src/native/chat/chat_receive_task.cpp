/*
 * Decodes each payload taken from the inbound chat queue and appends it to the shared history,
 * until receive yields an empty result.
 */
#include "native/chat/chat_receive_task.hpp"

#include <utility>

#include "native/chat/chat_message.hpp"

namespace hollesmirn::native {

asio::awaitable<void> chat_receive_task(core::session::ByteQueue::Receiver inbound,
                                        std::shared_ptr<ChatState> state) {
  while (auto payload = co_await inbound.receive()) {
    ChatEntry entry = read_received_chat(*payload);
    // The lock is taken only after decoding, and only for the append itself.
    state->lock()->append_message(std::move(entry));
  }
}

}  // namespace hollesmirn::native
