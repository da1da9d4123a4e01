// Sections: pending bytes; inflate phase; rectangle decode.
#include "rfb/zrle_decoder.hpp"

#include <fmt/format.h>

#include "util/huge_pages.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hollesmirn::core {

// ---- pending bytes ------------------------------------------------------------------------------

ZrlePendingBytes::ZrlePendingBytes()
    : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kZrleInitialPendingCapacity + kSlack)),
      capacity_(kZrleInitialPendingCapacity) {
  // Zeroes the slack while there is no data yet, so it holds defined bytes from the start.
  clear_slack();
}

// Zeroes the kSlack bytes just after the unread data, so a read that runs slightly past the end
// sees zeros.
void ZrlePendingBytes::clear_slack() noexcept { std::memset(buffer_.get() + end_, 0, kSlack); }

// Slides the unread bytes to the front; does nothing when nothing has been consumed yet.
void ZrlePendingBytes::compact() noexcept {
  if (begin_ == 0) return;
  std::memmove(buffer_.get(), buffer_.get() + begin_, size());
  end_ -= begin_;
  begin_ = 0;
  clear_slack();
}

std::span<std::uint8_t> ZrlePendingBytes::free_room(std::size_t at_least) {
  // Compaction is tried first, so the buffer grows only when the unread bytes themselves need more
  // room.
  if (capacity_ - end_ < at_least) compact();
  if (capacity_ - end_ < at_least) {
    // Example: capacity 64 KiB, 60 KiB unread and 16 KiB wanted gives max(128, 76) = 128 KiB.
    // begin_ is 0 here after compaction, so copying end_ bytes keeps all unread data.
    const std::size_t grown = std::max(capacity_ * 2, end_ + at_least);
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown + kSlack);
    util::advise_huge_pages(bigger.get(), grown + kSlack);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
    clear_slack();
  }
  return {buffer_.get() + end_, capacity_ - end_};
}

// ---- inflate phase ------------------------------------------------------------------------------

Expected<void, ZrleInflateFailure> inflate_into_pending(ZrleState& state,
                                                        std::span<const std::uint8_t> input,
                                                        std::uint64_t ceiling,
                                                        std::size_t min_room) {
  std::size_t consumed = 0;
  bool output_full = false;
  // Keeps going while input remains or the last step filled its room, since the inflater may still
  // hold output it had no space to write.
  while (consumed < input.size() || output_full) {
    if (state.pending.size() > ceiling) {
      return unexpected(ZrleInflateFailure{true, {}});
    }
    // One byte over the ceiling is allowed in, so that crossing it is seen.
    const std::uint64_t allowed = ceiling + 1 - state.pending.size();
    std::span<std::uint8_t> room = state.pending.free_room(
        static_cast<std::size_t>(std::min<std::uint64_t>(min_room, allowed)));
    if (room.size() > allowed) {
      room = room.first(static_cast<std::size_t>(allowed));
    }
    auto step = state.inflater.inflate(input.subspan(consumed), room);
    if (!step) {
      return unexpected(ZrleInflateFailure{false, "zrle inflate: " + step.error()});
    }
    state.pending.commit(step->produced);
    if (state.pending.size() > ceiling) {
      return unexpected(ZrleInflateFailure{true, {}});
    }
    // Any input after the end of the stream is left unconsumed.
    if (step->stream_end) {
      break;
    }
    consumed += step->consumed;
    // A step that moves nothing is an error while input remains, and the normal end otherwise.
    if (step->consumed == 0 && step->produced == 0) {
      if (consumed < input.size()) {
        return unexpected(ZrleInflateFailure{false, "zrle inflate stalled with no progress"});
      }
      break;
    }
    output_full = step->produced == room.size();
  }
  return {};
}

// ---- rectangle decode ---------------------------------------------------------------------------

ZrleState new_zrle_state() { return ZrleState{}; }

Expected<DecodedRect, ZrleError> decode_zrle_rect(ZrleState& state, std::uint16_t x,
                                                  std::uint16_t y, std::uint16_t w, std::uint16_t h,
                                                  std::span<const std::uint8_t> compressed) {
  // Both caps are checked before any inflation or allocation.
  if (compressed.size() > kMaxZrlePayloadBytes) {
    return unexpected(ZrleError{fmt::format("zrle: payload of {} bytes exceeds the {} cap",
                                            compressed.size(), kMaxZrlePayloadBytes)});
  }
  if (!framebuffer_size_allowed(w, h)) {
    return unexpected(ZrleError{fmt::format("zrle: rectangle {}x{} exceeds the {}-pixel cap", w, h,
                                            kMaxFramebufferPixels)});
  }
  // Bytes beyond what this rectangle can read are refused; bytes left over from earlier
  // rectangles (never more than those could read) are let stand.
  const std::uint64_t ceiling =
      std::max<std::uint64_t>(zrle_max_rect_bytes(w, h), state.pending.size());
  // Inflation runs before the zero-size check, so even an empty rectangle moves the shared stream
  // forward.
  if (auto inflated = inflate_into_pending(state, compressed, ceiling, kZrleMinFreeRoom);
      !inflated) {
    // Inflater and stall errors keep their own text; only the ceiling case is reworded with the
    // rectangle size.
    if (!inflated.error().over_ceiling) return unexpected(ZrleError{inflated.error().text});
    return unexpected(ZrleError{fmt::format(
        "zrle: inflated data exceeds the {} bytes a {}x{} rectangle can use", ceiling, w, h)});
  }

  DecodedRect rect;
  rect.x = x;
  rect.y = y;
  rect.w = w;
  rect.h = h;
  if (w == 0 || h == 0) {
    return rect;
  }
  // Every pixel is written by its tile, so the buffer is not zero-filled first.
  rect.pixels.resize(std::size_t{w} * h * 4);
  auto read =
      paint_zrle_tiles({state.pending.data(), state.pending.size()}, w, h,
                       PixelTarget{rect.pixels.data(), std::size_t{w} * 4, PixelOrder::Wire});
  if (!read) {
    return unexpected(std::move(read).error());
  }
  // Drops only the bytes the tiles read; the rest stay pending for the next rectangle.
  state.pending.consume(*read);
  return rect;
}

}  // namespace hollesmirn::core
