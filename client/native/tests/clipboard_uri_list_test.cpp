/*
 * Checks `percent_decode` and `parse_uri_list` against tables of inputs. Decoding gives no result
 * for an escape that is cut short, is not hexadecimal, or leaves bytes that are not valid UTF-8.
 * Parsing keeps only `file` URIs with an empty or `localhost` host, trims blanks and CR, and drops
 * the `copy`/`cut` header, comments, other schemes and entries that fail to decode.
 */
#include "native/clipboard/uri_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::native {
namespace {

TEST(ClipboardUriList, PercentDecoding) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"", ""},
      {"/home/u/a%20b.txt", "/home/u/a b.txt"},
      {"%2f%2F", "//"},
      {"caf%C3%A9", "caf\xc3\xa9"},
      {"100%", std::nullopt},  // lone "%" at the end
      {"%4", std::nullopt},    // one digit only
      {"%zz", std::nullopt},   // not hexadecimal
      {"%ff", std::nullopt},   // not UTF-8 once decoded
      {"%C3", std::nullopt},   // a cut multi-byte character
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(percent_decode(input), expected) << input;
  }
}

TEST(ClipboardUriList, OnlyLocalFileUrisBecomePaths) {
  const std::string list =
      "copy\n"
      "file:///home/u/a%20b.txt\r\n"
      "  file://localhost/tmp/x  \n"
      "file://server/tmp/remote\n"
      "file:relative\n"
      "file://nohostslash\n"
      "# file:///tmp/comment\n"
      "https://example.org/file\n"
      "file:///tmp/%zz\n"
      "\n"
      "file:///tmp/last";  // no final line feed
  EXPECT_EQ(parse_uri_list(list),
            (std::vector<std::string>{"/home/u/a b.txt", "/tmp/x", "/tmp/last"}));
  // A leading `cut` line is dropped the same way as `copy`, and the last entry counts even without
  // a line feed after it.
  EXPECT_EQ(parse_uri_list("cut\nfile:///a"), std::vector<std::string>{"/a"});
  EXPECT_TRUE(parse_uri_list("").empty());
}

}  // namespace
}  // namespace hollesmirn::native
