#pragma once
// Small helpers of the transfer tests: the texts waiting on a file queue and an independent
// SHA-256; the scratch folder, files and variables come from test_files.hpp.

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "native/transfer/transfer_context.hpp"
#include "test_files.hpp"

namespace hollesmirn::native::testing {

// Every text waiting on the queue, in order.
inline std::vector<std::string> drain(core::session::ByteQueue::Receiver& receiver) {
  std::vector<std::string> texts;
  while (auto item = receiver.try_receive()) texts.emplace_back(item->begin(), item->end());
  return texts;
}

// SHA-256 in lower-case hex, by OpenSSL's one-shot call rather than the code under test.
inline std::string openssl_hex_sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A chunk's data as the wire writes it: a JSON array of decimal byte values.
inline std::string json_byte_array(std::string_view bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ",";
    text += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return text + "]";
}

}  // namespace hollesmirn::native::testing
