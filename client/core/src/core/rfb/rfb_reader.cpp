/*
 * Maps a stream error to RfbFailure, keeping the end of the stream distinct from other I/O errors.
 */
#include "core/rfb/rfb_reader.hpp"

namespace hollesmirn::core::rfb {

void throw_rfb_io(const asio::error_code& ec) {
  if (ec == asio::error::eof) throw RfbFailure{RfbError::end_of_stream()};
  throw RfbFailure{RfbError::io(ec.message())};
}

}  // namespace hollesmirn::core::rfb
