/*
 * Case-insensitive comparisons built on the per-byte `ascii_lower`; bytes outside A–Z compare as
 * they are.
 */
#include "base/text/ascii_case.hpp"

#include <algorithm>

namespace hollesmirn::text {

namespace {

bool same_ignoring_ascii_case(char a, char b) { return ascii_lower(a) == ascii_lower(b); }

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The four-iterator std::equal returns false when the lengths differ, so "ab" never equals
  // "abc".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_ignoring_ascii_case);
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace hollesmirn::text
