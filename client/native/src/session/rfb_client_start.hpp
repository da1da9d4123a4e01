#pragma once
// The RFB client of a session over the client end of its in-memory pipe. Kept in its own
// file so the session start-up does not pull the RFB handshake's internals in beside the
// broker's headers.

#include <asio/awaitable.hpp>

#include <memory>

#include "platform/duplex_pipe.hpp"
#include "rfb/rfb_error.hpp"
#include "rfb/rfb_session.hpp"
#include "util/expected.hpp"

namespace hollesmirn::native {

// Performs the handshake (the session core must already carry the pipe's bytes) and starts
// the pump and the input writer.
[[nodiscard]] asio::awaitable<Expected<std::shared_ptr<core::RfbSession>, core::RfbError>>
start_rfb_client(platform::PipeEnd client_end);

}  // namespace hollesmirn::native
