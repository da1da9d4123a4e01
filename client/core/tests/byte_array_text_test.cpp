/*
 * Checks that read_plain_byte_array accepts only the compact byte-array text: brackets around
 * comma-separated decimals from 0 to 255, with no leading zeros, spaces or signs. It refuses
 * everything else. A fixed table covers the edge cases. A seeded random run then compares it with
 * read_compact_slowly on long arrays, with or without one injected character.
 */
#include "core/json/byte_array_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace hollesmirn::core::json {
namespace {

// What the fast path must agree with: a plain reading of the compact form, refusing
// everything else (the generic reader then decides).
std::optional<std::vector<std::uint8_t>> read_compact_slowly(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  if (text == "[]") return out;
  // Indexing past the end can't happen: the text is known to end in ']', which stops both the
  // digit loop and the separator checks.
  for (std::size_t i = 1;; ++i) {
    const std::size_t start = i;
    unsigned value = 0;
    // Digits stop after four, so value never exceeds 9999. "[1000]" gives 1000, which is over 255.
    // "[10000]" stops on the fifth digit, and that digit is neither ']' nor ','.
    while (text[i] >= '0' && text[i] <= '9' && i - start < 4) {
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
    }
    // A lone "0" is kept; "01" or "00" is refused.
    const bool leading_zero = i - start > 1 && text[start] == '0';
    if (i == start || value > 255 || leading_zero) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(value));
    // A ']' must be the very last character; "[1]]" stops at the first ']' with characters left
    // and is refused.
    if (text[i] == ']') return i + 1 == text.size() ? std::optional(out) : std::nullopt;
    if (text[i] != ',') return std::nullopt;
  }
}

TEST(PlainByteArray, AcceptsOnlyTheCompactForm) {
  const struct {
    std::string_view text;
    std::optional<std::vector<std::uint8_t>> expected;
  } cases[] = {
      {"[]", std::vector<std::uint8_t>{}},
      {"[0]", std::vector<std::uint8_t>{0}},
      {"[255,0,10,99,100,7]", std::vector<std::uint8_t>{255, 0, 10, 99, 100, 7}},
      {"[256]", std::nullopt},
      {"[1000]", std::nullopt},
      {"[01]", std::nullopt},
      {"[1,,2]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[1,]", std::nullopt},
      {"[ 1]", std::nullopt},
      {"[-1]", std::nullopt},
      {"[1.0]", std::nullopt},
      {"[1]x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_plain_byte_array(c.text), c.expected) << c.text;
  }
}

// Long arrays go through the 64-byte block path; one fault anywhere must be noticed.
TEST(PlainByteArray, AgreesWithASlowReadingOnLongArraysWithOneFault) {
  // The fixed seed makes any failing text reproducible from the printed message.
  std::mt19937 rng(4242);
  const std::string_view faults = "0123456789,,- ]x";
  for (int round = 0; round < 20000; ++round) {
    std::string text = "[";
    // Between 0 and 299 members, so empty arrays and arrays longer than one 64-byte block both
    // occur.
    const auto members = rng() % 300;
    for (unsigned i = 0; i < members; ++i) {
      if (i != 0) text += ',';
      // Every fifth round draws values up to 999, so out-of-range members show up without any
      // injected fault.
      text += std::to_string(rng() % (round % 5 == 0 ? 1000 : 256));
    }
    text += ']';
    // Only even rounds get a fault. Its position lies strictly between the brackets, from index 1
    // to size-2.
    if (round % 2 == 0 && text.size() > 2) {
      const auto at = 1 + rng() % (text.size() - 2);
      const char fault = faults[rng() % faults.size()];
      // Rounds divisible by four overwrite a character in place; rounds 2, 6, 10 and so on insert
      // one instead.
      if (round % 4 == 0) {
        text[at] = fault;
      } else {
        text.insert(at, 1, fault);
      }
    }
    // The optionals are compared whole, so both the decoded bytes and the choice to refuse must
    // match.
    ASSERT_EQ(read_plain_byte_array(text), read_compact_slowly(text)) << text;
  }
}

}  // namespace
}  // namespace hollesmirn::core::json
