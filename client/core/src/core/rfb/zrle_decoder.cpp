// Sections: pending bytes; inflate phase; state.
#include "core/rfb/zrle_decoder.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/util/huge_pages.hpp"

namespace hollesmirn::core::rfb {

// ---- pending bytes ------------------------------------------------------------------------------

ZrlePendingBytes::ZrlePendingBytes()
    : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kZrleInitialPendingCapacity + kSlack)),
      capacity_(kZrleInitialPendingCapacity),
      resident_end_(kSlack) {
  // end_ is 0, so the zeroed slack sits at the start of the buffer.
  clear_slack();
}

// Called after every change to end_ or every move of the content, keeping the kSlack bytes after
// it zero.
void ZrlePendingBytes::clear_slack() noexcept { std::memset(buffer_.get() + end_, 0, kSlack); }

void ZrlePendingBytes::release_beyond(std::size_t kept) noexcept {
  compact();
  // With 4096-byte pages, kept 1 MiB and a small content, `from` is base + 1 MiB rounded up to a
  // page and `to` is the buffer end rounded down, so only whole pages between them are dropped.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<std::uintptr_t>(buffer_.get());
  const std::uintptr_t from =
      (base + std::max(kept, end_ + kSlack) + page - 1) & ~(std::uintptr_t{page} - 1);
  const std::uintptr_t to = (base + capacity_ + kSlack) & ~(std::uintptr_t{page} - 1);
  // Nothing to give back when no whole page lies in the range or none above `from` was touched.
  if (to <= from || base + resident_end_ <= from) return;
  // Only whole pages inside the buffer; a refusal just keeps them.
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) {
    // Later commits raise it again as the pages are written.
    resident_end_ = from - base;
  }
}

void ZrlePendingBytes::compact() noexcept {
  if (begin_ == 0) return;
  // Moves size() bytes from begin_ to the front.
  std::memmove(buffer_.get(), buffer_.get() + begin_, size());
  end_ -= begin_;
  begin_ = 0;
  clear_slack();
}

std::span<std::uint8_t> ZrlePendingBytes::free_room(std::size_t at_least) {
  // Compacting first reuses the space consume() freed before growing.
  if (capacity_ - end_ < at_least) compact();
  if (capacity_ - end_ < at_least) {
    // Grows to at least double: capacity 65536, end_ 60000 and at_least 10000 give 131072.
    const std::size_t grown = std::max(capacity_ * 2, end_ + at_least);
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown + kSlack);
    util::advise_huge_pages(bigger.get(), grown + kSlack);
    // The compact above has already run, so begin_ is 0 and end_ bytes are the whole content.
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
    // Only the copied content and its slack count as resident in the new buffer.
    resident_end_ = end_ + kSlack;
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
  // Also loops when the last step filled its room, since the inflater may still hold output.
  while (consumed < input.size() || output_full) {
    // Checked before each step as well as after it.
    if (state.pending.size() > ceiling) {
      return unexpected(ZrleInflateFailure{true, {}});
    }
    // One byte over the ceiling is allowed in, so that crossing it is seen.
    const std::uint64_t allowed = ceiling + 1 - state.pending.size();
    std::span<std::uint8_t> room = state.pending.free_room(
        static_cast<std::size_t>(std::min<std::uint64_t>(min_room, allowed)));
    if (room.size() > allowed) {
      // free_room() may return more than asked; the room is clipped to what the ceiling allows.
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
    if (step->stream_end) {
      // Input after the end of the zlib stream is ignored.
      break;
    }
    consumed += step->consumed;
    if (step->consumed == 0 && step->produced == 0) {
      if (consumed < input.size()) {
        // Input left but neither taken nor turned into output counts as a failure.
        return unexpected(ZrleInflateFailure{false, "zrle inflate stalled with no progress"});
      }
      break;
    }
    // A full room means more output may be waiting, so another step runs even with all input
    // consumed.
    output_full = step->produced == room.size();
  }
  return {};
}

// ---- state --------------------------------------------------------------------------------------

ZrleState new_zrle_state() { return ZrleState{}; }

}  // namespace hollesmirn::core::rfb
