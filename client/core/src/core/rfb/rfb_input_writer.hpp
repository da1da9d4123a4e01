#pragma once
// The input writer: turns queued local input and clipboard text into RFB client messages on
// the pipe. It ends when both queues have closed, a write fails, or the end of the input
// (RfbInputEnd) has finished the pipe; it does not end with the pump.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>

#include <atomic>
#include <memory>
#include <variant>

#include "base/log/log.hpp"
#include "core/platform/runtime.hpp"
#include "core/rfb/rfb_client_messages.hpp"
#include "core/rfb/rfb_pipe_writer.hpp"
#include "core/rfb/rfb_session.hpp"
#include "core/rfb/rfb_text.hpp"
#include "core/util/log_targets.hpp"

namespace hollesmirn::core::rfb {

// The bytes of one input event; an empty screen list asks for one screen of the whole size.
// The end of the input has none.
[[nodiscard]] Expected<Bytes, RfbError> encode_input_event(const RfbInputEvent& event);

namespace detail {

struct InputWriterState {
  std::atomic<bool> stopped{false};  // a write failed or the input ended
};

template <typename Stream>
asio::awaitable<void> write_input_events(std::shared_ptr<RfbPipeWriter<Stream>> writer,
                                         InputQueue::Receiver input_rx,
                                         std::shared_ptr<InputWriterState> state) {
  while (auto event = co_await input_rx.receive()) {
    if (state->stopped) co_return;
    if (std::holds_alternative<RfbInputEnd>(event->event)) {
      // Every event before it is written: the core's uplink sends the rest and ends.
      auto lock = co_await writer->lock();
      writer->finish();
      state->stopped = true;
      co_return;
    }
    auto message = encode_input_event(*event);
    if (!message) {
      // More than 255 screens: this request is dropped, later input still flows.
      log::warn(util::kRfbLogTarget, "SetDesktopSize dropped",
                {{"error", message.error().display()}});
      continue;
    }
    auto lock = co_await writer->lock();
    if (co_await writer->write(*message)) {
      state->stopped = true;
      co_return;
    }
  }
}

template <typename Stream>
asio::awaitable<void> write_client_cut_texts(std::shared_ptr<RfbPipeWriter<Stream>> writer,
                                             CutTextQueue::Receiver cut_rx,
                                             std::shared_ptr<InputWriterState> state) {
  while (auto text = co_await cut_rx.receive()) {
    if (state->stopped) co_return;
    const auto latin1 = utf8_to_latin1(*text);
    const Bytes message = encode_client_cut_text(latin1);
    auto lock = co_await writer->lock();
    if (co_await writer->write(message)) {
      state->stopped = true;
      co_return;
    }
  }
}

}  // namespace detail

// Starts the writer on the current executor. The two queues are served by two loops so that
// neither starves the other; the first write failure, or the end of the input, stops both.
template <typename Stream>
asio::awaitable<void> rfb_input_writer(std::shared_ptr<RfbPipeWriter<Stream>> writer,
                                       InputQueue::Receiver input_rx,
                                       CutTextQueue::Receiver cut_rx) {
  auto executor = co_await asio::this_coro::executor;
  auto state = std::make_shared<detail::InputWriterState>();
  platform::spawn(executor, detail::write_input_events(writer, std::move(input_rx), state),
                  "rfb input writer");
  platform::spawn(executor, detail::write_client_cut_texts(writer, std::move(cut_rx), state),
                  "rfb cut text writer");
}

}  // namespace hollesmirn::core::rfb
