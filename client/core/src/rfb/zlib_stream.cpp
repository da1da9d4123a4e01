/*
 * Wraps the ISA-L inflater as one zlib stream that lasts across calls. The constructor puts the
 * large state on the heap and selects the zlib wrapper. Each inflate call points the state at the
 * caller's buffers and runs one isal_inflate. It then measures progress from the remaining counts
 * and clears the pointers before returning.
 */
#include "rfb/zlib_stream.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

namespace hollesmirn::core {
namespace {

std::string inflate_error_text(int code) {
  switch (code) {
    case ISAL_INVALID_BLOCK:
      return "invalid deflate block";
    case ISAL_INVALID_SYMBOL:
      return "invalid deflate symbol";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER:
      return "incorrect header check";
    case ISAL_UNSUPPORTED_METHOD:
      return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "incorrect data check";
    case ISAL_NEED_DICT:
      return "preset dictionary required";
    default:
      return "inflate error " + std::to_string(code);
  }
}

// The inflater's counts are 32-bit, so larger spans are passed in part.
constexpr std::size_t kMaxChunk = std::numeric_limits<std::uint32_t>::max();

}  // namespace

ZlibInflateStream::ZlibInflateStream() : state_(std::make_unique<inflate_state>()) {
  isal_inflate_init(state_.get());
  // Selects the zlib wrapper, so the stream carries a zlib header and Adler-32 trailer rather than
  // raw deflate.
  state_->crc_flag = ISAL_ZLIB;
}

ZlibInflateStream::~ZlibInflateStream() = default;
ZlibInflateStream::ZlibInflateStream(ZlibInflateStream&&) noexcept = default;
ZlibInflateStream& ZlibInflateStream::operator=(ZlibInflateStream&&) noexcept = default;

bool ZlibInflateStream::finished() const noexcept {
  return state_->block_state == ISAL_BLOCK_FINISH;
}

Expected<InflateStep, std::string> ZlibInflateStream::inflate(std::span<const std::uint8_t> input,
                                                              std::span<std::uint8_t> output) {
  if (finished()) {
    return InflateStep{0, 0, true};
  }
  const auto in_size = static_cast<std::uint32_t>(std::min(input.size(), kMaxChunk));
  const auto out_size = static_cast<std::uint32_t>(std::min(output.size(), kMaxChunk));
  // The library never writes through next_in; its field is merely not const.
  state_->next_in = const_cast<std::uint8_t*>(input.data());
  state_->avail_in = in_size;
  state_->next_out = output.data();
  state_->avail_out = out_size;

  const int rc = isal_inflate(state_.get());

  // Progress is the drop in the remaining counts: 1000 bytes offered with 200 left means 800
  // consumed.
  const InflateStep step{in_size - state_->avail_in, out_size - state_->avail_out, finished()};
  // Totals are added before the error check, so bytes moved by a failing call still count.
  total_in_ += step.consumed;
  total_out_ += step.produced;
  // Clears the pointers into the caller's buffers, so the state keeps none of them after
  // returning.
  state_->next_in = nullptr;
  state_->next_out = nullptr;
  // A preset-dictionary request counts as a failure, as does every negative code.
  if (rc < 0 || rc == ISAL_NEED_DICT) {
    return unexpected(inflate_error_text(rc));
  }
  return step;
}

}  // namespace hollesmirn::core
