#pragma once
// Byte views of message texts, shared by the JSON channel codec tests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::core {

inline std::span<const std::uint8_t> as_bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace hollesmirn::core
