/*
 * Runs the RFB handshake under a deadline and, on success, turns its ServerInit into the shared
 * session handle and hands the other half of the connection to a spawned pump. The deadline works
 * by closing the stream, so the handshake's pending read or write fails and surfaces as an
 * RfbFailure; a shared flag then tells a timeout apart from other failures. Three bounded queues
 * are split so that the session keeps the send ends for input and client cut text and the receive
 * end for server cut text, while the pump gets the opposite ends, the reader, the framebuffer and
 * the stats.
 */
#pragma once
// start_rfb_session: runs the handshake over the client end of the RFB pipe (at most 15
// seconds), builds the shared session handle and starts the pump, which starts the input
// writer. The pump and the writer run on the stream's executor.

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <memory>

#include "base/log/log.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/task_latch.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/max_inflight.hpp"
#include "core/rfb/rfb_handshake.hpp"
#include "core/rfb/rfb_pump.hpp"
#include "core/rfb/rfb_session.hpp"
#include "core/util/log_targets.hpp"

namespace hollesmirn::core::rfb {

// Default handshake limit; callers may pass another duration.
inline constexpr std::chrono::seconds kRfbHandshakeTimeLimit{15};

template <typename Stream>
[[nodiscard]] asio::awaitable<Expected<std::shared_ptr<RfbSession>, RfbError>> start_rfb_session(
    std::shared_ptr<Stream> stream,
    std::chrono::steady_clock::duration time_limit = kRfbHandshakeTimeLimit) {
  // Read once so the stats, the pump and the log line all use the same cap.
  const std::uint32_t cap = rfb_max_inflight();
  // Held by unique_ptr so that, after the handshake has used it, ownership can move into the
  // pump's parts.
  auto reader = std::make_unique<RfbReader<Stream>>(*stream);

  // An expired limit closes the stream, which fails the read or write under way.
  auto timed_out = std::make_shared<bool>(false);
  asio::steady_timer deadline(stream->get_executor(), time_limit);
  deadline.async_wait([stream, timed_out](const asio::error_code& ec) {
    // deadline.cancel() completes the wait with an error code, so a cancelled timer neither sets
    // the flag nor closes the stream.
    if (ec) return;
    *timed_out = true;
    close_rfb_stream(*stream);
  });

  // Default-constructed so the try block can assign it.
  ServerInit init;
  try {
    init = co_await rfb_handshake(*stream, *reader);
  } catch (RfbFailure& failure) {
    // Cancelled first so the timer cannot fire later on a stream this path already closes.
    deadline.cancel();
    close_rfb_stream(*stream);
    // A timeout wins over the caught error, which then only reports the read or write broken by
    // the closed stream.
    if (*timed_out) co_return unexpected(RfbError::io("RFB handshake timed out"));
    co_return unexpected(std::move(failure.error));
  }
  // The limit covers the handshake only, not the session that follows.
  deadline.cancel();

  auto session = std::make_shared<RfbSession>();
  session->name = std::move(init.name);
  session->pixel_format = init.pixel_format;
  session->width = init.width;
  session->height = init.height;
  // Sized from the server's announced desktop.
  session->framebuffer = make_shared_framebuffer(init.width, init.height);
  session->stats = std::make_shared<RfbPumpStats>(cap);
  auto [input_tx, input_rx] = InputQueue::bounded(kInputQueueCapacity);
  auto [client_cut_tx, client_cut_rx] = CutTextQueue::bounded(kCutTextQueueCapacity);
  auto [server_cut_tx, server_cut_rx] = CutTextQueue::bounded(kCutTextQueueCapacity);
  session->input_tx = std::move(input_tx);
  session->client_cut_tx = std::move(client_cut_tx);
  // The session is the consumer of server cut text; the pump gets the matching sender.
  session->server_cut_rx.emplace(std::move(server_cut_rx));

  log::info(util::kRfbLogTarget, "RFB bounded scheduler active", {{"cap", cap}});

  RfbPumpParts<Stream> parts{stream,
                             std::move(reader),
                             session->framebuffer,
                             session->stats,
                             cap,
                             DesktopSize{init.width, init.height},
                             std::move(input_rx),
                             std::move(client_cut_rx),
                             std::move(server_cut_tx)};
  // From here the pump owns the parts; this coroutine returns without waiting for it.
  session->pump_done = platform::spawn_with_latch(stream->get_executor(),
                                                  rfb_pump_task(std::move(parts)), "rfb pump");
  co_return session;
}

}  // namespace hollesmirn::core::rfb
