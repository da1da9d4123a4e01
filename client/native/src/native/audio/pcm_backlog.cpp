/*
 * Holds the sound waiting for the player as a queue of frames, each with an offset into its
 * samples, plus a running byte total. The loop reads from the front with next, marks what it wrote
 * with consume, and calls bound_delay with what the player still holds. bound_delay decides from
 * the total ahead of the player whether to drop. drop_oldest then trims from the front, so the
 * sound that stays is the newest.
 */
#include "native/audio/pcm_backlog.hpp"

#include <algorithm>
#include <utility>

namespace hollesmirn::native {
namespace {

// Rounds down to a multiple of kPcmSampleBytes; with 2-byte samples, 7 becomes 6.
std::size_t whole_samples(std::size_t bytes) { return bytes - bytes % kPcmSampleBytes; }

}  // namespace

void PcmBacklog::append(std::vector<std::uint8_t> samples) {
  // Empty frames are never queued, so every queued frame has bytes left and next() is empty only
  // when nothing waits.
  if (samples.empty()) return;
  bytes_ += samples.size();
  frames_.push_back(Frame{std::move(samples), 0, false});
}

std::span<const std::uint8_t> PcmBacklog::next(std::size_t limit) const {
  if (frames_.empty()) return {};
  const Frame& oldest = frames_.front();
  const std::size_t count = std::min(oldest.samples.size() - oldest.offset, whole_samples(limit));
  return std::span(oldest.samples).subspan(oldest.offset, count);
}

void PcmBacklog::consume(std::size_t count) {
  while (count > 0 && !frames_.empty()) {
    Frame& oldest = frames_.front();
    const std::size_t taken = std::min(count, oldest.samples.size() - oldest.offset);
    oldest.offset += taken;
    bytes_ -= taken;
    count -= taken;
    if (oldest.offset == oldest.samples.size()) frames_.pop_front();
  }
}

void PcmBacklog::clear() {
  frames_.clear();
  bytes_ = 0;
  above_mark_since_.reset();
}

std::uint64_t PcmBacklog::bound_delay(std::size_t in_player, Clock::time_point now) {
  const std::size_t ahead = in_player + bytes_;
  if (ahead <= pcm_bytes(kSteadyBacklogMark)) {
    above_mark_since_.reset();
    return 0;
  }
  if (!above_mark_since_) above_mark_since_ = now;
  // Between the mark and the hard bound, sound is kept until it has stayed above the mark for
  // kSteadyWindow: 100 ms ahead is kept for 500 ms, then cut, while 200 ms ahead is cut at once.
  if (ahead <= pcm_bytes(kMaxAudioBacklog) && now - *above_mark_since_ < kSteadyWindow) return 0;
  above_mark_since_.reset();
  const std::size_t target = pcm_bytes(kAudioBacklogTarget);
  // Sound already in the player cannot be dropped, so only the rest of the 40 ms target is kept
  // here: with 30 ms in the player, 10 ms stays, and with 50 ms, none does.
  return drop_oldest(target > in_player ? target - in_player : 0);
}

std::uint64_t PcmBacklog::drop_oldest(std::size_t keep) {
  std::uint64_t frames_cut = 0;
  while (bytes_ > keep) {
    Frame& oldest = frames_.front();
    const std::size_t left = oldest.samples.size() - oldest.offset;
    // Rounded up to whole samples, so what stays starts on a sample.
    const std::size_t excess = whole_samples(bytes_ - keep + 1);
    const std::size_t dropped = std::min(left, excess);
    oldest.offset += dropped;
    bytes_ -= dropped;
    // A frame trimmed again is not counted again, so the result counts frames and not drops.
    if (!oldest.cut) ++frames_cut;
    oldest.cut = true;
    if (oldest.offset == oldest.samples.size()) frames_.pop_front();
  }
  return frames_cut;
}

}  // namespace hollesmirn::native
