// The writer's layouts, escapes and numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/json/json_writer.hpp"

namespace hollesmirn::core::json {
namespace {

// A fresh writer holding a single string value; take_string hands back the written text.
std::string written_string(std::string_view text) {
  JsonWriter w;
  w.string(text);
  return w.take_string();
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {std::string("\b\t\n\f\r", 5), R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
      {"/ \x7f \xc3\xa9", "\"/ \x7f \xc3\xa9\""},
      // Long enough for the word-at-a-time scan, with the escape late.
      {"abcdefghijklmnopqrstuvwxyz\"", R"("abcdefghijklmnopqrstuvwxyz\"")"},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(written_string(text), json);
}

// The extremes of both integer widths and an empty byte array, which is written as [].
TEST(JsonWriter, WritesIntegersAndByteArrays) {
  JsonWriter w;
  w.begin_array();
  w.u64(0);
  w.u64(std::numeric_limits<std::uint64_t>::max());
  w.i64(std::numeric_limits<std::int64_t>::min());
  w.i64(-7);
  w.byte_array({});
  const std::vector<std::uint8_t> bytes = {0, 9, 10, 99, 100, 255};
  w.byte_array(bytes);
  w.end_array();
  EXPECT_EQ(w.view(), "[0,18446744073709551615,-9223372036854775808,-7,[],[0,9,10,99,100,255]]");

  // All 256 byte values cover numbers of one, two and three digits.
  std::vector<std::uint8_t> all(256);
  std::string expected = "[";
  for (int i = 0; i < 256; ++i) {
    all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    expected += std::to_string(i) + (i == 255 ? "]" : ",");
  }
  JsonWriter b;
  b.byte_array(all);
  EXPECT_EQ(b.view(), expected);
}

// has_member is false right after begin_object and true after the first field, so a comma goes
// before every member except the first.
TEST(JsonWriter, FieldStepsPlaceTheirCommas) {
  JsonWriter w;
  w.begin_object();
  EXPECT_FALSE(w.has_member());
  write_bool_field(w, "a", true);
  EXPECT_TRUE(w.has_member());
  write_u64_field(w, "sequence", 18446744073709551615u);
  write_bool_field(w, "c", false);
  w.end_object();
  EXPECT_EQ(w.view(), R"({"a":true,"sequence":18446744073709551615,"c":false})");
}

// Each level indents two more spaces and keys are followed by ": ". Empty containers stay on one
// line, and the final brace has no trailing newline.
TEST(JsonWriter, IndentedLayoutPutsEachMemberOnItsLine) {
  JsonWriter w(JsonWriter::Layout::Indented);
  w.begin_object();
  write_string_field(w, "downloads_dir", "/home/u/Downloads");
  w.key("empty_list");
  w.begin_array();
  w.end_array();
  w.key("empty_object");
  w.begin_object();
  w.end_object();
  w.key("nested");
  w.begin_object();
  write_bool_field(w, "on", true);
  w.key("list");
  w.begin_array();
  w.u64(1);
  w.string("x");
  w.end_array();
  w.end_object();
  w.end_object();
  EXPECT_EQ(w.view(),
            "{\n"
            "  \"downloads_dir\": \"/home/u/Downloads\",\n"
            "  \"empty_list\": [],\n"
            "  \"empty_object\": {},\n"
            "  \"nested\": {\n"
            "    \"on\": true,\n"
            "    \"list\": [\n"
            "      1,\n"
            "      \"x\"\n"
            "    ]\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace hollesmirn::core::json
