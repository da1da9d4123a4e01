// Strict Base64: any input decodes or fails cleanly; what decodes is the one canonical text of
// its bytes, and a failed append leaves the target untouched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/util/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = hollesmirn::core::util::base64_decode(text);
  if (decoded) {
    if (hollesmirn::core::util::base64_encode(*decoded) != text) std::abort();
    if (decoded->size() > hollesmirn::core::util::base64_decoded_capacity(size)) std::abort();
  }
  std::string target = "kept";
  if (!hollesmirn::core::util::base64_decode_append(text, target) && target != "kept") std::abort();
  return 0;
}
