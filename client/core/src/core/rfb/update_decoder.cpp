/*
 * Gathers one update's rectangles between begin() and finish(), then paints them. ZRLE payloads
 * are copied into a batch buffer and inflated into the ZRLE state's pending bytes whenever the
 * batch fills, never past a ceiling summed from the rectangles' sizes. Raw pixels are read
 * straight into space appended to raw_. finish() inflates the last partial batch and walks the
 * pending bytes in arrival order, checking each ZRLE rectangle's tiles and recording where they
 * start; paint() then draws from those offsets, and release_spare_room() trims the pending buffer
 * afterwards.
 */
#include "core/rfb/update_decoder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/rfb/pixel_convert.hpp"
#include "core/util/huge_pages.hpp"

namespace hollesmirn::core::rfb {

void UpdateDecoder::begin() {
  rects_.clear();
  // clear() keeps the capacity, so later updates reuse the same pages.
  raw_.clear();
  compressed_used_ = 0;
  tiles_ = {};
  // Invalidates the previous tiles_ span, which is reset just above.
  zrle_.pending.compact();
  // Bytes left over from earlier rectangles were bounded by what those could read.
  ceiling_ = zrle_.pending.size();
}

void UpdateDecoder::add_zrle(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  rects_.push_back(Rect{x, y, w, h, true, 0});
  ceiling_ += zrle_max_rect_bytes(w, h);
}

std::span<std::uint8_t> UpdateDecoder::compressed_room(std::size_t wanted) {
  // Sized on first use and kept from then on.
  if (compressed_.size() < kInflateBatchBytes) compressed_.resize(kInflateBatchBytes);
  return {compressed_.data() + compressed_used_,
          std::min(wanted, kInflateBatchBytes - compressed_used_)};
}

Expected<void, ZrleError> UpdateDecoder::commit_compressed(std::size_t count) {
  compressed_used_ += count;
  // A partial batch waits for more payload or for finish().
  if (compressed_used_ < kInflateBatchBytes) return {};
  return inflate_batch();
}

Expected<void, ZrleError> UpdateDecoder::add_compressed(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::span<std::uint8_t> room = compressed_room(bytes.size());
    std::memcpy(room.data(), bytes.data(), room.size());
    bytes = bytes.subspan(room.size());
    if (auto taken = commit_compressed(room.size()); !taken) return taken;
  }
  return {};
}

Expected<void, ZrleError> UpdateDecoder::inflate_batch() {
  const std::span<const std::uint8_t> batch(compressed_.data(), compressed_used_);
  // Reset first, so the batch counts as taken even when inflating it fails.
  compressed_used_ = 0;
  // Room for everything the update's rectangles can read (the ceiling bounds each step's
  // room), so a batch takes one call.
  auto inflated =
      inflate_into_pending(zrle_, batch, ceiling_, std::numeric_limits<std::size_t>::max());
  if (inflated) return {};
  if (!inflated.error().over_ceiling) return unexpected(ZrleError{inflated.error().text});
  return unexpected(ZrleError{fmt::format(
      "zrle: inflated data exceeds the {} bytes the update's rectangles can use", ceiling_)});
}

std::span<std::uint8_t> UpdateDecoder::add_raw(std::uint16_t x, std::uint16_t y, std::uint16_t w,
                                               std::uint16_t h) {
  const std::size_t offset = raw_.size();
  rects_.push_back(Rect{x, y, w, h, false, offset});
  const std::size_t capacity = raw_.capacity();
  // w*h*4 bytes, e.g. 100x50 takes 20000.
  raw_.resize(offset + std::size_t{w} * h * 4);  // not zero-filled: the pixels are read into it
  // Capacity kept from an earlier update was advised when it was allocated.
  if (raw_.capacity() != capacity) {
    util::advise_huge_pages(raw_.data() + offset, raw_.capacity() - offset);
  }
  // Valid only until the next add_raw, whose resize may move raw_.
  return {raw_.data() + offset, raw_.size() - offset};
}

Expected<void, ZrleError> UpdateDecoder::finish() {
  // A batch left partly filled is inflated before the tiles are checked.
  if (compressed_used_ != 0) {
    if (auto inflated = inflate_batch(); !inflated) return inflated;
  }
  const std::span<const std::uint8_t> tiles(zrle_.pending.data(), zrle_.pending.size());
  std::size_t at = 0;
  for (Rect& rect : rects_) {
    if (!rect.zrle) continue;
    // ZRLE rectangles read the pending bytes back to back in arrival order; Raw ones take nothing.
    rect.offset = at;
    auto read = check_zrle_tiles(tiles.subspan(at), rect.w, rect.h);
    // A failure returns before consume(), leaving tiles_ empty and nothing to paint from.
    if (!read) return unexpected(std::move(read).error());
    at += *read;
  }
  tiles_ = tiles;
  // consume() only moves the start forward, so tiles_ stays valid until begin(); bytes past `at`
  // stay pending for the next update.
  zrle_.pending.consume(at);
  return {};
}

void UpdateDecoder::release_spare_room(std::chrono::steady_clock::time_point now) {
  // The floor is kKeptZrleBytes, raised to the largest peak of earlier updates within the window.
  std::size_t kept = kKeptZrleBytes;
  for (const Need& need : recent_) {
    if (now - need.at <= kRecentUpdateWindow) kept = std::max(kept, need.bytes);
  }
  // This update's own peak is recorded only after `kept` is set: a lone 30 MiB update keeps 1 MiB,
  // while another within 5 seconds keeps its room.
  recent_[next_recent_] = Need{now, zrle_.pending.take_peak()};
  // A ring of kRecentUpdates entries that overwrites the oldest.
  next_recent_ = (next_recent_ + 1) % recent_.size();
  // Pages are released only when at least kLeastGivenBack would go: with 1 MiB kept and 1.5 MiB
  // resident, nothing is.
  if (zrle_.pending.resident_end() >= kept + kLeastGivenBack) zrle_.pending.release_beyond(kept);
}

void UpdateDecoder::paint(Framebuffer& fb) const {
  // Framebuffer rows are contiguous, 4 bytes a pixel.
  const std::size_t stride = std::size_t{fb.width} * 4;
  for (const Rect& rect : rects_) {
    // The pump admits only rectangles inside the framebuffer; this keeps the writes in it.
    if (rect.w == 0 || rect.h == 0 ||
        !rect_inside(fb.width, fb.height, rect.x, rect.y, rect.w, rect.h)) {
      // Skipped rectangles are not recorded as changed either.
      continue;
    }
    std::uint8_t* top_left =
        fb.pixels.data() + std::size_t{rect.y} * stride + std::size_t{rect.x} * 4;
    if (rect.zrle) {
      // Checked by finish(): painting the same bytes cannot fail.
      (void)paint_zrle_tiles(tiles_.subspan(rect.offset), rect.w, rect.h,
                             PixelTarget{top_left, stride});
    } else {
      // Raw source rows are packed at w*4 bytes.
      bgrx_to_opaque(PixelRows{raw_.data() + rect.offset, std::size_t{rect.w} * 4, top_left, stride,
                               rect.w, rect.h});
    }
    record_change(fb, DirtyRect{rect.x, rect.y, rect.w, rect.h});
  }
}

}  // namespace hollesmirn::core::rfb
