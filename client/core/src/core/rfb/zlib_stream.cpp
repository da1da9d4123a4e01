/*
 * Reads a zlib stream piecewise by checking its 2-byte header by hand and inflating the rest with
 * ISA-L as raw deflate. The header may arrive split across calls; once it has passed, each call
 * points the library at the caller's spans for one step, turns the counts it leaves into consumed
 * and produced bytes, and adds them to 64-bit totals. After the final block up to four trailer
 * bytes are counted as consumed, over as many calls as they take.
 */
#include "core/rfb/zlib_stream.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

namespace hollesmirn::core::rfb {
namespace {

// Known ISA-L codes get zlib's wording; any other code is reported by number.
std::string inflate_error_text(int code) {
  switch (code) {
    case ISAL_INVALID_BLOCK:
      return "invalid deflate block";
    case ISAL_INVALID_SYMBOL:
      return "invalid deflate symbol";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance too far back";
    default:
      return "inflate error " + std::to_string(code);
  }
}

// The library's avail counts are 32-bit; larger spans are taken in part.
constexpr std::size_t kMaxChunk = std::numeric_limits<std::uint32_t>::max();

// RFC 1950 section 2.2, checked in zlib's order and with its texts.
std::string zlib_header_error(std::uint8_t cmf, std::uint8_t flg) {
  // The two bytes read as one big-endian number must divide by 31: 0x78 0x9C gives 30876 = 31*996.
  if ((cmf * 256u + flg) % 31 != 0) return "incorrect header check";
  if ((cmf & 0x0F) != 8) return "unknown compression method";
  if ((cmf >> 4) > 7) return "invalid window size";
  if ((flg & 0x20) != 0) return "preset dictionary required";
  return {};
}

}  // namespace

ZlibInflateStream::ZlibInflateStream() : state_(std::make_unique<inflate_state>()) {
  isal_inflate_init(state_.get());
  // Raw deflate: the library checks no wrapper, since the header is checked here and the trailer
  // skipped.
  state_->crc_flag = ISAL_DEFLATE;
}

ZlibInflateStream::~ZlibInflateStream() = default;
ZlibInflateStream::ZlibInflateStream(ZlibInflateStream&&) noexcept = default;
ZlibInflateStream& ZlibInflateStream::operator=(ZlibInflateStream&&) noexcept = default;

bool ZlibInflateStream::finished() const noexcept {
  return state_->block_state == ISAL_BLOCK_FINISH;
}

bool ZlibInflateStream::take_header(std::span<const std::uint8_t>& input, std::string& error) {
  // Bytes may come one per call: a one-byte input leaves one header byte seen and reports success.
  while (header_seen_ < 2 && !input.empty()) {
    header_[header_seen_++] = input.front();
    input = input.subspan(1);
  }
  if (header_seen_ < 2) return true;
  error = zlib_header_error(header_[0], header_[1]);
  return error.empty();
}

Expected<InflateStep, std::string> ZlibInflateStream::inflate(std::span<const std::uint8_t> input,
                                                              std::span<std::uint8_t> output) {
  InflateStep step;
  if (header_seen_ < 2) {
    const std::size_t before = input.size();
    std::string error;
    const bool ok = take_header(input, error);
    // Header bytes count as consumed even when they are bad.
    step.consumed = before - input.size();
    total_in_ += step.consumed;
    if (!ok) return unexpected(std::move(error));
    // Still waiting for the second header byte; nothing is inflated yet.
    if (header_seen_ < 2) return step;
  }
  // After the end only trailer bytes are taken; the rest of the input is left unconsumed.
  if (finished()) {
    const std::size_t skipped = std::min(trailer_left_, input.size());
    trailer_left_ -= skipped;
    total_in_ += skipped;
    return InflateStep{step.consumed + skipped, 0, true};
  }
  const auto in_size = static_cast<std::uint32_t>(std::min(input.size(), kMaxChunk));
  const auto out_size = static_cast<std::uint32_t>(std::min(output.size(), kMaxChunk));
  // The library never writes through next_in; its field is merely not const.
  state_->next_in = const_cast<std::uint8_t*>(input.data());
  state_->avail_in = in_size;
  state_->next_out = output.data();
  state_->avail_out = out_size;

  const int rc = isal_inflate(state_.get());

  std::size_t consumed = in_size - state_->avail_in;
  const std::size_t produced = out_size - state_->avail_out;
  // Cleared so the state keeps no pointers into the caller's spans between calls.
  state_->next_in = nullptr;
  state_->next_out = nullptr;
  // The stream can end within this call; trailer bytes in the unconsumed input are skipped now.
  if (finished()) {
    // The trailer follows the last block; it is counted as read, never compared.
    const std::size_t skipped = std::min<std::size_t>(trailer_left_, state_->avail_in);
    trailer_left_ -= skipped;
    consumed += skipped;
  }
  total_in_ += consumed;
  total_out_ += produced;
  // Totals are updated first, so they include what a failing step took.
  if (rc < 0) return unexpected(inflate_error_text(rc));
  return InflateStep{step.consumed + consumed, produced, finished()};
}

}  // namespace hollesmirn::core::rfb
