/*
 * Tests decode_clipboard_envelope and encode_clipboard_envelope on the envelope tagged by "kind"
 * with "text" or "png", and write_clipboard_files_field. outcome() decodes and then re-encodes, so
 * each input becomes either "OK" plus the canonical text or "ERR" plus the error's display text.
 * That makes success and failure easy to list in one table. The bytes member is carried as an
 * opaque string and never checked as base64.
 */
#include "core/wire/clipboard_envelope.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire_test_support.hpp"

namespace hollesmirn::core::wire {
namespace {

// Re-encoding the decoded value means "OK" shows the encoder's layout, not the input's layout.
std::string outcome(std::string_view input) {
  const auto decoded = decode_clipboard_envelope(as_bytes_of(input));
  if (!decoded) {
    return "ERR " + decoded.error().display();
  }
  return "OK " + text_of(encode_clipboard_envelope(*decoded));
}

TEST(ClipboardEnvelope, EnvelopesRoundTripWithTheirTextUnchecked) {
  // The last text shows that bytes are not validated, and that escaped quotes, backslashes and
  // non-ASCII survive the round trip unchanged.
  const std::string_view texts[] = {
      R"({"kind":"text","bytes":""})",
      R"({"kind":"text","bytes":"aGVsbG8="})",
      R"({"kind":"png","bytes":"iVBORw0KGgo="})",
      R"({"kind":"png","bytes":"not base64 at all \"\\ é"})",
  };
  for (const auto text : texts) {
    EXPECT_EQ(outcome(text), "OK " + std::string(text));
  }
  // Encoding a value built in code gives the same layout as a round trip.
  EXPECT_EQ(text_of(encode_clipboard_envelope(ClipboardEnvelope{ClipboardEnvelope::Png{"QQ=="}})),
            R"({"kind":"png","bytes":"QQ=="})");
  // The array form, with the tag followed by the fields in order, decodes to the same value as the
  // object form.
  const auto decoded = decode_clipboard_envelope(as_bytes_of(R"(["text","QQ=="])"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, ClipboardEnvelope{ClipboardEnvelope::Text{"QQ=="}});
}

TEST(ClipboardEnvelope, DecodeOutcomes) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  // Member order doesn't matter and unknown members are skipped. Tags match case-sensitively. The
  // column in tag errors is that of the tag string's closing quote: in {"kind":"PNG", the string
  // "PNG" spans columns 9 to 13. Errors about a missing or duplicate field or a wrong field type
  // carry no position.
  const Case cases[] = {
      {R"({"bytes":"QQ==","extra":[1,{"a":2}],"kind":"text"})",
       R"(OK {"kind":"text","bytes":"QQ=="})"},
      {R"({"kind":"format-list","clipboard_id":"clipfiles-1","sequence":1,"files":[]})",
       "ERR unknown variant `format-list`, expected `text` or `png` at line 1 column 21"},
      {R"({"kind":"PNG","bytes":""})",
       "ERR unknown variant `PNG`, expected `text` or `png` at line 1 column 13"},
      {R"({"kind":"Text","bytes":""})",
       "ERR unknown variant `Text`, expected `text` or `png` at line 1 column 14"},
      {"null",
       "ERR invalid type: null, expected internally tagged enum ClipboardEnvelope at line 1 column "
       "4"},
      {R"({"bytes":""})", "ERR missing field `kind` at line 1 column 12"},
      {R"({"kind":"text"})", "ERR missing field `bytes`"},
      {R"({"kind":"text","bytes":"a","bytes":"b"})", "ERR duplicate field `bytes`"},
      {R"({"kind":"text","bytes":[1,2]})", "ERR invalid type: sequence, expected a string"},
      {R"(["text"])",
       "ERR invalid length 0, expected struct variant ClipboardEnvelope::Text with 1 element"},
      {R"(["png","a","b"])", "ERR invalid length 2, expected 1 element in sequence"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input), c.expected) << "input: " << c.input;
  }
}

// A format-list object around the files member, as the clipboard file paste writes it.
std::string write_files_object(const std::vector<ClipboardFileEntry>& entries) {
  // A bare writer; the test itself opens the object and adds "kind" before the files field.
  json::JsonWriter writer;
  writer.begin_object();
  writer.key("kind");
  writer.string("format-list");
  // Writes the "files" key and its array of entries into the open object.
  write_clipboard_files_field(writer, entries);
  writer.end_object();
  return std::string(writer.view());
}

TEST(ClipboardFilesField, EntriesWriteOnlyTheMembersTheyHold) {
  // Entry fields in order: name, relative_path, is_dir, size, sha256, transfer_id. The last two
  // are optional.
  const std::vector<ClipboardFileEntry> entries = {
      {"a.txt", "a.txt", false, 12, std::nullopt, std::nullopt},
      {"b \"q\".bin", "dir/b \"q\".bin", false, 18446744073709551615u, "ab12", "up-7"},
      {"c", "c", true, 0, std::nullopt, "up-8"},
  };
  // Members set to nullopt are left out entirely. The maximum 64-bit size is written in full, and
  // quotes in names and paths are escaped.
  EXPECT_EQ(
      write_files_object(entries),
      R"({"kind":"format-list","files":[)"
      R"({"name":"a.txt","relative_path":"a.txt","is_dir":false,"size":12},)"
      R"({"name":"b \"q\".bin","relative_path":"dir/b \"q\".bin","is_dir":false,"size":18446744073709551615,"sha256":"ab12","transfer_id":"up-7"},)"
      R"({"name":"c","relative_path":"c","is_dir":true,"size":0,"transfer_id":"up-8"}]})");
  EXPECT_EQ(write_files_object({}), R"({"kind":"format-list","files":[]})");

  // With the files field as the first member, no stray comma is written before it.
  json::JsonWriter files_first;
  files_first.begin_object();
  write_clipboard_files_field(files_first, {});
  files_first.end_object();
  EXPECT_EQ(files_first.view(), R"({"files":[]})");
}

}  // namespace
}  // namespace hollesmirn::core::wire
