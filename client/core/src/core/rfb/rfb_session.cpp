/*
 * Hands the server-cut receiver out under a lock so only the first caller gets it, and queues
 * client text without blocking.
 */
#include "core/rfb/rfb_session.hpp"

namespace hollesmirn::core::rfb {

std::optional<CutTextQueue::Receiver> RfbSession::take_server_cut_rx() {
  std::lock_guard lock(server_cut_rx_mutex);
  auto out = std::move(server_cut_rx);
  server_cut_rx.reset();
  return out;
}

void send_client_cut_text(RfbSession& session, std::string_view text) {
  (void)session.client_cut_tx.try_send(std::string(text));
}

}  // namespace hollesmirn::core::rfb
