/*
 * Wraps the pipe's client end in a shared stream and runs the RFB session start-up over it,
 * passing its result through unchanged.
 */
#include "session/rfb_client_start.hpp"

#include "rfb/rfb_session_start.hpp"

namespace hollesmirn::native {

asio::awaitable<Expected<std::shared_ptr<core::RfbSession>, core::RfbError>> start_rfb_client(
    platform::PipeEnd client_end) {
  auto stream = std::make_shared<platform::PipeEnd>(std::move(client_end));
  co_return co_await core::start_rfb_session(std::move(stream));
}

}  // namespace hollesmirn::native
