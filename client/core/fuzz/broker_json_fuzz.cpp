// The broker's answer bodies: any input decodes or fails cleanly, and what decodes survives
// writing and reading back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/broker/broker_json.hpp"

namespace {

// Input that fails to decode simply returns, since rejection counts as a clean outcome. Only a
// success is written out and decoded again, and the program aborts if that second reading fails or
// differs from the first.
template <typename Decode, typename Encode>
void round_trip(std::span<const std::uint8_t> input, Decode decode, Encode encode) {
  auto decoded = decode(input);
  if (!decoded) return;
  const std::string written = encode(*decoded);
  // The written text is viewed as bytes so the same decoder reads it back.
  const std::span<const std::uint8_t> again(reinterpret_cast<const std::uint8_t*>(written.data()),
                                            written.size());
  auto reread = decode(again);
  if (!reread || !(*reread == *decoded)) std::abort();
}

}  // namespace

// The same input bytes go separately to each of the five response decoders, so one input may
// decode as several kinds of answer or as none.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollesmirn::core;
  const std::span<const std::uint8_t> input(data, size);
  round_trip(input, broker::decode_login_response, broker::encode_login_response);
  round_trip(input, broker::decode_session_response, broker::encode_session_response);
  round_trip(input, broker::decode_recommended_version_response,
             broker::encode_recommended_version_response);
  round_trip(input, broker::decode_password_reset_questions_response,
             broker::encode_password_reset_questions_response);
  round_trip(input, broker::decode_password_reset_verify_response,
             broker::encode_password_reset_verify_response);
  return 0;
}
