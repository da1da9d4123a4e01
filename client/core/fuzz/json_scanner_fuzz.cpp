// The reader's fast paths against its exact path: a blank after every comma keeps a text
// valid or invalid alike but turns every block shortcut off, so both readings must agree.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/json/json_record.hpp"

namespace json = hollesmirn::core::json;

namespace {

std::vector<std::uint8_t> spaced(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out;
  out.reserve(input.size() * 2);
  for (const std::uint8_t c : input) {
    out.push_back(c);
    if (c == ',') out.push_back(' ');
  }
  return out;
}

std::string outcome_of_skip(std::span<const std::uint8_t> text, json::Scanner::Mode mode,
                            bool limited) {
  json::Scanner s(text, mode);
  auto skipped = s.skip_value(limited);
  if (!skipped) return skipped.error().message;
  auto end = s.finish();
  return end ? std::string("ok") : end.error().message;
}

// Without blanks, so a text quoted in a message reads the same in both versions.
std::string unspaced(std::string message) {
  std::erase(message, ' ');
  return message;
}

template <typename T>
std::string outcome_of_decode(std::span<const std::uint8_t> text, T& value) {
  auto read = json::decode<T>(text);
  if (!read) return unspaced(read.error().message);
  value = std::move(*read);
  return "ok";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const std::vector<std::uint8_t> slow = spaced(input);
  for (const bool limited : {true, false}) {
    if (outcome_of_skip(input, json::Scanner::Mode::Text, limited) !=
        outcome_of_skip(slow, json::Scanner::Mode::Text, limited)) {
      std::abort();
    }
  }
  std::vector<std::uint8_t> fast_bytes, slow_bytes;
  if (outcome_of_decode(input, fast_bytes) != outcome_of_decode(slow, slow_bytes) ||
      fast_bytes != slow_bytes) {
    std::abort();
  }
  std::vector<std::uint32_t> wide;
  if (outcome_of_decode(input, wide) == "ok") {
    const bool small = std::all_of(wide.begin(), wide.end(), [](auto v) { return v < 256; });
    if (small != (outcome_of_decode(input, fast_bytes) == "ok")) std::abort();
    if (small && !std::equal(wide.begin(), wide.end(), fast_bytes.begin(), fast_bytes.end())) {
      std::abort();
    }
  }
  // Held mode must not trip over texts it was never meant to see.
  json::Scanner held(input, json::Scanner::Mode::Held);
  (void)held.skip_value(false);
  return 0;
}
