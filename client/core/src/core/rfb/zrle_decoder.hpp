#pragma once
// ZRLE (RFB encoding 16) for the one pixel format the client asks for: 32 bits per pixel,
// depth 24, little-endian true colour, so a compressed pixel (CPIXEL) is 3 bytes blue,
// green, red. All ZRLE rectangles of a connection are pieces of one zlib stream, so the
// inflater and the not yet consumed decompressed bytes live in a ZrleState kept by the pump.
// The pump decodes a whole update at once (update_decoder.hpp) with this state and the tiles:
// pure functions of (state, bytes), no I/O, no locks.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "base/util/expected.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/zlib_stream.hpp"
#include "core/rfb/zrle_tiles.hpp"

namespace hollesmirn::core::rfb {

// Largest compressed payload of one rectangle; the pump checks the announced length against
// it before reading the payload.
inline constexpr std::uint32_t kMaxZrlePayloadBytes = 32u * 1024 * 1024;
// One 64x64 tile of CPIXELs plus 64: the free room kept ahead of every inflate step.
inline constexpr std::size_t kZrleMinFreeRoom = 64 * 64 * 3 + 64;
inline constexpr std::size_t kZrleInitialPendingCapacity = 65536;

// Decompressed bytes not yet read by tiles, consumed strictly from the front. Keeps its
// capacity between rectangles, and 16 zeroed bytes past the content so that 3-byte pixels
// can be loaded as whole words and vectors.
class ZrlePendingBytes {
 public:
  ZrlePendingBytes();

  [[nodiscard]] std::size_t size() const noexcept { return end_ - begin_; }
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
  [[nodiscard]] const std::uint8_t* data() const noexcept { return buffer_.get() + begin_; }
  void consume(std::size_t count) noexcept { begin_ += count; }
  // Moves the content to the front, so the same pages are written again and again.
  void compact() noexcept;

  // Writable room after the content, at least `at_least` bytes (moves the content to the
  // front or grows the buffer when needed); commit() what was written into it.
  [[nodiscard]] std::span<std::uint8_t> free_room(std::size_t at_least);
  void commit(std::size_t count) noexcept {
    end_ += count;
    peak_end_ = std::max(peak_end_, end_ + kSlack);
    resident_end_ = std::max(resident_end_, peak_end_);
    clear_slack();
  }
  // The most bytes of the buffer in use since the last call (content and the zeroed slack).
  [[nodiscard]] std::size_t take_peak() noexcept {
    return std::exchange(peak_end_, end_ - begin_ + kSlack);
  }

  // Moves the content to the front and gives the pages past it and past `kept` bytes back to
  // the system; the capacity stays, and those pages come back zeroed when next written.
  void release_beyond(std::size_t kept) noexcept;
  // Bytes from the start of the buffer that may hold pages of our own.
  [[nodiscard]] std::size_t resident_end() const noexcept { return resident_end_; }

 private:
  // Loads that peek past the content see zeros, never stale or indeterminate bytes.
  void clear_slack() noexcept;

  static constexpr std::size_t kSlack = 16;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t resident_end_ = 0;
  std::size_t peak_end_ = kSlack;
};

struct ZrleState {
  ZrlePendingBytes pending;
  ZlibInflateStream inflater;  // expects a zlib header; never reset

  // Compressed bytes consumed and decompressed bytes produced since creation.
  [[nodiscard]] std::uint64_t total_in() const noexcept { return inflater.total_in(); }
  [[nodiscard]] std::uint64_t total_out() const noexcept { return inflater.total_out(); }
};

[[nodiscard]] ZrleState new_zrle_state();

// The most decompressed bytes the tiles of a w x h rectangle can read (4 bytes a pixel for
// single-pixel RLE runs, plus a subencoding byte and a 127-colour palette per tile). The
// inflate phase refuses to hold more, so a small payload cannot inflate into gigabytes.
[[nodiscard]] constexpr std::uint64_t zrle_max_rect_bytes(std::uint16_t w,
                                                          std::uint16_t h) noexcept {
  const std::uint64_t tiles = ((std::uint64_t{w} + 63) / 64) * ((std::uint64_t{h} + 63) / 64);
  return std::uint64_t{w} * h * 4 + tiles * (1 + 127 * 3);
}

// Why an inflate into `pending` stopped short.
struct ZrleInflateFailure {
  bool over_ceiling = false;  // more bytes than the rectangles can read; else `text` says
  std::string text;
};

// Inflates all of `compressed` into `pending`, then drains what the inflater still holds,
// with at least `min_room` bytes of room for each step. More than `ceiling` bytes held in
// `pending` is a failure, so a small payload cannot inflate into gigabytes. After the end of
// the zlib stream the rest of the input is ignored.
[[nodiscard]] Expected<void, ZrleInflateFailure> inflate_into_pending(
    ZrleState& state, std::span<const std::uint8_t> compressed, std::uint64_t ceiling,
    std::size_t min_room);

}  // namespace hollesmirn::core::rfb
