#pragma once
// The RFB update pump: reads every server message from the pipe, decodes FramebufferUpdates
// (ZRLE, Raw; Cursor skipped; DesktopSize), applies them to the shared framebuffer and keeps
// between one and `cap` FramebufferUpdateRequests outstanding.
//
// Sections: reading one update; applying it; the main loop; the task wrapper.

#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/log/log.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/rfb_client_messages.hpp"
#include "core/rfb/rfb_input_writer.hpp"
#include "core/rfb/rfb_limits.hpp"
#include "core/rfb/rfb_numbers.hpp"
#include "core/rfb/rfb_pipe_writer.hpp"
#include "core/rfb/rfb_pump_stats.hpp"
#include "core/rfb/rfb_reader.hpp"
#include "core/rfb/rfb_session.hpp"
#include "core/rfb/rfb_text.hpp"
#include "core/rfb/update_decoder.hpp"
#include "core/util/log_targets.hpp"

namespace hollesmirn::core::rfb {

struct DesktopSize {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// What reading one FramebufferUpdate found, before anything is applied: the pixel
// rectangles wait in the UpdateDecoder.
struct ServerUpdate {
  std::optional<DesktopSize> desktop_size;
};

// Size checks made before a rectangle's payload is read (throw RfbFailure).
void check_pixel_rect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                      DesktopSize framebuffer);
void check_update_bytes(std::uint64_t total, DesktopSize framebuffer);
// The pixels and mask of a cursor rectangle; 0 when it has no area.
[[nodiscard]] std::uint64_t cursor_bytes(std::uint16_t w, std::uint16_t h);
void check_cursor(std::uint16_t w, std::uint16_t h);
void check_desktop_size(std::uint16_t w, std::uint16_t h);
void check_zrle_length(std::uint32_t length);
void check_server_cut_text_length(std::uint32_t length);
[[noreturn]] void throw_unknown_message(std::uint8_t type);

// Everything the pump owns. The reader carries over the bytes the handshake buffered.
template <typename Stream>
struct RfbPumpParts {
  std::shared_ptr<Stream> stream;
  std::unique_ptr<RfbReader<Stream>> reader;
  std::shared_ptr<SharedFramebuffer> framebuffer;
  std::shared_ptr<RfbPumpStats> stats;
  std::uint32_t cap = 2;
  DesktopSize request_size;
  InputQueue::Receiver input_rx;
  CutTextQueue::Receiver client_cut_rx;
  CutTextQueue::Sender server_cut_tx;
};

namespace detail {

// ---- reading one update -------------------------------------------------------------------------

// Reads a ZRLE payload of `length` bytes straight into the decoder's batch.
template <typename Stream>
asio::awaitable<void> read_zrle_payload(RfbReader<Stream>& reader, UpdateDecoder& decoder,
                                        std::uint32_t length) {
  std::size_t left = length;
  while (left > 0) {
    const std::span<std::uint8_t> room = decoder.compressed_room(left);
    co_await reader.read_exact(room);
    left -= room.size();
    if (auto taken = decoder.commit_compressed(room.size()); !taken) {
      throw RfbFailure{RfbError::protocol(std::move(taken).error().text)};
    }
  }
}

template <typename Stream>
asio::awaitable<ServerUpdate> read_framebuffer_update(RfbReader<Stream>& reader,
                                                      UpdateDecoder& decoder, DesktopSize current) {
  ServerUpdate update;
  decoder.begin();
  std::array<std::uint8_t, 3> head{};
  co_await reader.read_exact(head);  // padding, number of rectangles
  const std::uint16_t count = hollesmirn::util::load_be16(&head[1]);
  std::uint64_t decoded_bytes = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, 12> rect{};
    co_await reader.read_exact(rect);
    const std::uint16_t x = hollesmirn::util::load_be16(&rect[0]);
    const std::uint16_t y = hollesmirn::util::load_be16(&rect[2]);
    const std::uint16_t w = hollesmirn::util::load_be16(&rect[4]);
    const std::uint16_t h = hollesmirn::util::load_be16(&rect[6]);
    const auto encoding = static_cast<std::int32_t>(hollesmirn::util::load_be32(&rect[8]));
    switch (static_cast<Encoding>(encoding)) {
      case Encoding::Zrle: {
        check_pixel_rect(x, y, w, h, current);
        decoded_bytes += std::uint64_t{w} * h * 4;
        check_update_bytes(decoded_bytes, current);
        const std::uint32_t length = co_await reader.u32();
        check_zrle_length(length);
        decoder.add_zrle(x, y, w, h);
        co_await read_zrle_payload(reader, decoder, length);
        break;
      }
      case Encoding::Raw: {
        check_pixel_rect(x, y, w, h, current);
        decoded_bytes += std::uint64_t{w} * h * 4;
        check_update_bytes(decoded_bytes, current);
        co_await reader.read_exact(decoder.add_raw(x, y, w, h));
        break;
      }
      case Encoding::Cursor:
        check_cursor(w, h);
        co_await reader.skip(cursor_bytes(w, h));
        break;
      case Encoding::DesktopSize:
        check_desktop_size(w, h);
        update.desktop_size = DesktopSize{w, h};
        break;
      default:
        throw RfbFailure{RfbError::unsupported_encoding(encoding)};
    }
  }
  if (auto checked = decoder.finish(); !checked) {
    throw RfbFailure{RfbError::protocol(std::move(checked).error().text)};
  }
  co_return update;
}

// ---- applying it --------------------------------------------------------------------------------

// Sends requests until `cap` are outstanding; the first one may be a full request.
template <typename Stream>
asio::awaitable<void> top_up_requests(RfbPipeWriter<Stream>& writer, std::uint32_t& in_flight,
                                      std::uint32_t cap, DesktopSize size, bool first_is_full) {
  Bytes batch;
  bool incremental = !first_is_full;
  while (in_flight < cap) {
    const Bytes request = encode_update_request(incremental, size.width, size.height);
    batch.insert(batch.end(), request.begin(), request.end());
    incremental = true;
    ++in_flight;
  }
  if (batch.empty()) co_return;
  if (auto ec = co_await writer.write(batch)) throw_rfb_io(ec);
}

// Paints the checked update under one hold of the framebuffer's mutex.
inline void apply_update(SharedFramebuffer& shared, const UpdateDecoder& decoder,
                         RfbPumpStats& stats) {
  const auto t0 = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(shared.mutex);
    decoder.paint(shared.framebuffer);
  }
  stats.apply_us = whole_micros(std::chrono::steady_clock::now() - t0);
  const std::uint64_t previous_frames = stats.frames.fetch_add(1);
  const std::uint64_t now = whole_micros(std::chrono::steady_clock::now() - stats.start);
  const std::uint64_t last = stats.last_update_us.exchange(now);
  if (previous_frames != 0) stats.interval_us = now >= last ? now - last : 0;
}

// ---- the main loop ------------------------------------------------------------------------------

template <typename Stream>
asio::awaitable<void> run_pump_loop(RfbPumpParts<Stream>& parts, RfbPipeWriter<Stream>& writer) {
  RfbReader<Stream>& reader = *parts.reader;
  RfbPumpStats& stats = *parts.stats;
  UpdateDecoder decoder;
  std::uint32_t in_flight = 0;
  {
    auto lock = co_await writer.lock();
    co_await top_up_requests(writer, in_flight, parts.cap, parts.request_size, true);
  }
  stats.in_flight = in_flight;

  for (;;) {
    const std::uint8_t type = co_await reader.u8();
    switch (static_cast<ServerMessage>(type)) {
      case ServerMessage::FramebufferUpdate: {
        const ServerUpdate update =
            co_await read_framebuffer_update(reader, decoder, parts.request_size);
        const bool resize = update.desktop_size && decoder.rect_count() == 0;
        if (resize) {
          {
            std::lock_guard lock(parts.framebuffer->mutex);
            resize_framebuffer(parts.framebuffer->framebuffer, update.desktop_size->width,
                               update.desktop_size->height);
          }
          parts.request_size = *update.desktop_size;
        } else {
          apply_update(*parts.framebuffer, decoder, stats);
          decoder.release_spare_room();
        }
        announce_change(*parts.framebuffer);
        if (in_flight > 0) --in_flight;
        const auto t1 = std::chrono::steady_clock::now();
        auto lock = co_await writer.lock();
        if (!resize) stats.writer_wait_us = whole_micros(std::chrono::steady_clock::now() - t1);
        co_await top_up_requests(writer, in_flight, parts.cap, parts.request_size, resize);
        stats.in_flight = in_flight;
        break;
      }
      case ServerMessage::Bell:
        break;  // nothing to do
      case ServerMessage::ServerCutText: {
        co_await reader.skip(3);
        const std::uint32_t length = co_await reader.u32();
        check_server_cut_text_length(length);
        // Read into the text itself: an ASCII text is not copied again.
        std::string latin1(length, '\0');
        co_await reader.read_exact(
            std::span(reinterpret_cast<std::uint8_t*>(latin1.data()), latin1.size()));
        (void)parts.server_cut_tx.try_send(latin1_to_utf8(std::move(latin1)));
        break;
      }
      default:
        throw_unknown_message(type);
    }
  }
}

}  // namespace detail

// ---- the task wrapper ---------------------------------------------------------------------------

// Runs until the first error, which it returns. Starts the input writer first.
template <typename Stream>
asio::awaitable<RfbError> rfb_pump(RfbPumpParts<Stream>& parts) {
  auto writer = std::make_shared<RfbPipeWriter<Stream>>(parts.stream);
  co_await rfb_input_writer(writer, std::move(parts.input_rx), std::move(parts.client_cut_rx));
  try {
    co_await detail::run_pump_loop(parts, *writer);
  } catch (RfbFailure& failure) {
    co_return std::move(failure.error);
  }
  co_return RfbError::io("pump ended");  // not reached: the loop only ends by failing
}

// Closes a stream's end so the other side (and every pending operation) sees it gone.
template <typename Stream>
void close_rfb_stream(Stream& stream) {
  if constexpr (requires(asio::error_code & ec) { stream.close(ec); }) {
    asio::error_code ignored;
    stream.close(ignored);
  } else {
    stream.close();
  }
}

// The pump as a task: logs how it ended, then closes the client end of the pipe so the
// session core ends too instead of leaving the session frozen. The pipe's end is how every
// session ends (the core closes it), so only a failure of the stream's content is a warning.
template <typename Stream>
asio::awaitable<void> rfb_pump_task(RfbPumpParts<Stream> parts) {
  const RfbError error = co_await rfb_pump(parts);
  if (error.is_end_of_stream()) {
    log::info(util::kRfbLogTarget, "RFB pump exited", {{"error", error.display()}});
  } else {
    log::warn(util::kRfbLogTarget, "RFB pump exited", {{"error", error.display()}});
  }
  close_rfb_stream(*parts.stream);
}

}  // namespace hollesmirn::core::rfb
