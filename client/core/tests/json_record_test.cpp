// Records described by field tables: defaults, optional values, aliases, writer marks, the
// array form, name enumerations and the wording and placing of mapping errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_record.hpp"

namespace hollesmirn::core::json {
namespace {

// Each enumerator is written and read by the name at its own position in Names<Shade>.
enum class Shade : std::uint8_t { Light, Dark, Dim };

// A nested record; the defaulted comparison lets a round trip be checked with a single EXPECT_EQ.
struct Inner {
  std::uint32_t copies = 0;
  std::string media;
  bool operator==(const Inner&) const = default;
};

// Holds one field of each kind the mapping handles: a plain string, an optional, a vector, a
// signed 64-bit integer, a nested record, an enumeration, a pair and a filesystem path.
struct Body {
  std::string release_url;
  std::optional<std::string> note;
  std::vector<std::string> roles;
  std::int64_t expires_at = 0;
  Inner inner;
  Shade shade = Shade::Light;
  std::pair<std::uint32_t, std::uint32_t> size{};
  std::filesystem::path folder;
  bool operator==(const Body&) const = default;
};

}  // namespace

// Only these lowercase names are accepted, so "Dark" is refused, and errors list them in this
// order.
template <>
struct Names<Shade> {
  static constexpr std::array<std::string_view, 3> names = {"light", "dark", "dim"};
};

template <>
struct Record<Inner> {
  // This text appears in type errors, as in "expected struct Inner".
  static constexpr std::string_view text = "struct Inner";
  // Both fields may be absent; media is left out of the output when it is empty, so a default
  // Inner is written as {"copies":0}.
  static constexpr auto fields = std::tuple{
      field<&Inner::copies>("copies").with_default(),
      field<&Inner::media>("media").with_default().omit_when_empty(),
  };
};

template <>
struct Record<Body> {
  static constexpr std::string_view text = "struct Body";
  // Table order is the write order and the element order of the array form. release_url has no
  // default, so an object without it fails with "missing field"; its aliases are accepted on read
  // but always written under the main name, and a second spelling of the same field counts as a
  // duplicate. The optional note may be absent from an object but not from the array form, and
  // shade is left out when it equals Light.
  static constexpr auto fields = std::tuple{
      field<&Body::release_url>("release_url").alias("manual_update_url").alias("download_url"),
      field<&Body::note>("note"),
      field<&Body::roles>("roles").with_default(),
      field<&Body::expires_at>("expires_at").with_default(),
      field<&Body::inner>("inner").with_default(),
      field<&Body::shade>("shade").with_default().omit_when_default(),
      field<&Body::size>("size").with_default(),
      field<&Body::folder>("folder").with_default(),
  };
};

namespace {

// Folds reading and rewriting into one string: "OK " plus the compact re-encoding of what was
// read, or "ERR " plus the error's display text, so a single comparison checks both directions.
std::string outcome(std::string_view input) {
  auto body = decode<Body>(input);
  if (!body) return "ERR " + body.error().display();
  return "OK " +
         std::string(reinterpret_cast<const char*>(encode(*body).data()), encode(*body).size());
}

// Unknown members, including nested and repeated ones, are skipped. An enumeration may be given as
// a bare name or as a one-key map with a null or empty-object value. Error positions count the
// bytes read so far on the line.
TEST(JsonRecord, ReadsAndWritesFieldsByTheirTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Missing optional and defaulted fields; an absent optional is written as null, the
      // default shade and the empty media are left out.
      {R"({"release_url":"a"})",
       R"(OK {"release_url":"a","note":null,"roles":[],"expires_at":0,"inner":{"copies":0},"size":[0,0],"folder":""})"},
      {R"({"download_url":"a","note":null,"shade":{"dark":null},"inner":{"media":"A4","x":[{}]},"expires_at":-5,"folder":"/x","size":[1,2]})",
       R"(OK {"release_url":"a","note":null,"roles":[],"expires_at":-5,"inner":{"copies":0,"media":"A4"},"shade":"dark","size":[1,2],"folder":"/x"})"},
      {R"({"release_url":"a","shade":{"dim":{}},"unknown":1,"unknown":2})",
       R"(OK {"release_url":"a","note":null,"roles":[],"expires_at":0,"inner":{"copies":0},"shade":"dim","size":[0,0],"folder":""})"},
      // Array form: trailing defaulted fields may be left off; the optional one may not.
      {R"(["a",null])",
       R"(OK {"release_url":"a","note":null,"roles":[],"expires_at":0,"inner":{"copies":0},"size":[0,0],"folder":""})"},
      {R"(["a"])", "ERR invalid length 1, expected struct Body with 8 elements at line 1 column 5"},
      {R"(["a",null,[],0,{},"light",[1,2],"/x","extra"])",
       "ERR trailing characters at line 1 column 38"},
      {R"(["a",null,[],0,{},"light",[1,2],"/x",])", "ERR trailing comma at line 1 column 38"},
      // Field errors, placed where the text was read.
      {R"({})", "ERR missing field `release_url` at line 1 column 2"},
      {R"({"release_url":"a","download_url":"b"})",
       "ERR duplicate field `release_url` at line 1 column 33"},
      {R"({"release_url":null})", "ERR invalid type: null, expected a string at line 1 column 19"},
      {R"({"release_url":"a","expires_at":9223372036854775808})",
       "ERR invalid value: integer `9223372036854775808`, expected i64 at line 1 column 51"},
      {R"({"release_url":"a","inner":5})",
       "ERR invalid type: integer `5`, expected struct Inner at line 1 column 28"},
      {R"({"release_url":"a","inner":{"copies":1.0}})",
       "ERR invalid type: floating point `1.0`, expected u32 at line 1 column 40"},
      {R"({"release_url":"a","size":[1]})",
       "ERR invalid length 1, expected a tuple of size 2 at line 1 column 29"},
      {R"({"release_url":"a","size":[1,2,3]})", "ERR trailing characters at line 1 column 32"},
      {R"({"release_url":"a","size":{}})",
       "ERR invalid type: map, expected a tuple of size 2 at line 1 column 26"},
      {R"({"release_url":"a","shade":"Dark"})",
       "ERR unknown variant `Dark`, expected one of `light`, `dark`, `dim` at line 1 column 33"},
      {R"({"release_url":"a","shade":{}})",
       "ERR invalid value: map, expected map with a single key at line 1 column 29"},
      {R"({"release_url":"a","shade":{"dark":null,"dim":null}})",
       "ERR invalid value: map, expected map with a single key at line 1 column 45"},
      {R"({"release_url":"a","shade":{"dark":1}})",
       "ERR invalid type: integer `1`, expected unit at line 1 column 37"},
      {R"({"release_url":"a","shade":3})",
       "ERR invalid type: integer `3`, expected string or map at line 1 column 28"},
      {R"({"release_url":"a","folder":1})",
       "ERR invalid type: integer `1`, expected path string at line 1 column 29"},
      {R"({"release_url":"a","roles":"x"})",
       "ERR invalid type: string \"x\", expected a sequence at line 1 column 30"},
  };
  // The input is streamed with each failure so the failing case can be identified.
  for (const auto& [input, expected] : cases) EXPECT_EQ(outcome(input), expected) << input;
}

// Held values are decoded without any source text, so their errors have no "at line" suffix. A
// surplus element is reported as a length error here, whereas text input reports "trailing
// characters".
TEST(JsonRecord, HeldValuesReportNoPositionAndCountSurplusMembers) {
  const std::string_view surplus = R"([1,2,3,4])";
  auto pair = decode_held<std::pair<std::uint32_t, std::uint32_t>>(
      Bytes(reinterpret_cast<const std::uint8_t*>(surplus.data()), surplus.size()));
  EXPECT_EQ(pair.error(), (JsonError{"invalid length 4, expected 2 elements in sequence"}));
  const std::string_view inner = R"({"copies":-1})";
  auto record =
      decode_held<Inner>(Bytes(reinterpret_cast<const std::uint8_t*>(inner.data()), inner.size()));
  EXPECT_EQ(record.error(), (JsonError{"invalid value: integer `-1`, expected u32"}));
}

TEST(JsonRecord, IndentedTextReadsBack) {
  Body body;
  // The embedded quotes check that escaping survives the indented round trip.
  body.release_url = "https://example.invalid/\"q\"";
  body.note = "n";
  body.roles = {"admin", "user"};
  body.folder = "/home/u/Downloads";
  const std::string text = encode_indented(body);
  EXPECT_THAT(
      text, testing::StartsWith("{\n  \"release_url\": \"https://example.invalid/\\\"q\\\"\",\n"));
  EXPECT_THAT(text, testing::HasSubstr("  \"roles\": [\n    \"admin\",\n    \"user\"\n  ],\n"));
  // shade is omitted from the written text because it is the default, and it still reads back as
  // Light.
  auto back = decode<Body>(std::string_view(text));
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(*back, body);
}

// Whole numbers keep ".0" and negative zero keeps its sign. Very large and very small magnitudes
// switch to exponent form, as 1e16 and 1.5e-7 do, while 0.00012 stays plain.
TEST(JsonRecord, DescribesFloatsInShortestForm) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1.0"},         {-0.0, "-0.0"},       {0.1, "0.1"},
      {-2500.0, "-2500.0"}, {1e300, "1e300"},     {1.5e-7, "1.5e-7"},
      {1e16, "1e16"},       {123.456, "123.456"}, {0.00012, "0.00012"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(describe_float(value), text);
}

}  // namespace
}  // namespace hollesmirn::core::json
