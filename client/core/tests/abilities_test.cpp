// The records a Welcome carries: abilities, client preferences and ICE server entries, read
// as phase two of the control message reads them (no positions).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/abilities.hpp"
#include "core/wire/client_preferences.hpp"
#include "core/wire/ice_server_config.hpp"

namespace hollesmirn::core::wire {
namespace {

// Views the text's bytes without copying, so the text must outlive the result.
json::Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Encodes a value and returns the JSON as a string, so each decoded record can be compared in one
// line.
template <typename T>
std::string written(const T& value) {
  const auto bytes = json::encode(value);
  return {bytes.begin(), bytes.end()};
}

// "OK " and the value written back, or "ERR " and the error.
template <typename T, typename Read>
std::string outcome(Read read, std::string_view input) {
  auto value = read(bytes_of(input));
  // The error's display text is compared, so any change in its wording breaks these tests.
  if (!value) return "ERR " + value.error().display();
  return "OK " + written(*value);
}

// Decodes the same way as core's read_abilities, but is declared in this test's namespace.
json::JsonResult<Abilities> read_abilities(json::Bytes value) {
  return json::decode_held<Abilities>(value);
}

TEST(Abilities, ObjectAndArrayForms) {
  // The unknown key printer is ignored, so only print and chat are expected to be set.
  auto granted = read_abilities(bytes_of(R"({"print":true,"chat":true,"printer":true})"));
  ASSERT_TRUE(granted);
  Abilities expected;
  expected.print = true;
  expected.chat = true;
  EXPECT_EQ(*granted, expected);
  // The array form is positional, and a short array leaves later fields false; here the first and
  // third fields are set.
  auto short_array = read_abilities(bytes_of("[true,false,true]"));
  ASSERT_TRUE(short_array);
  Abilities two;
  two.print = true;
  two.clipboard_paste_in = true;
  EXPECT_EQ(*short_array, two);
  // An empty array gives every field its default.
  EXPECT_EQ(read_abilities(bytes_of("[]")).value(), Abilities{});

  std::string many = "[";
  // Builds 27 elements, one more than the 26 the array form takes, to reach the length error.
  for (int i = 0; i < 27; ++i) many += i == 0 ? "true" : ",false";
  many += "]";
  // Nothing is coerced: 1 and null are not booleans, null is not a record, and a repeated key
  // fails.
  const std::vector<std::pair<std::string, std::string>> errors = {
      {many, "invalid length 27, expected 26 elements in sequence"},
      {R"({"print":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"print":null})", "invalid type: null, expected a boolean"},
      {"null", "invalid type: null, expected struct Abilities"},
      {R"({"chat":true,"chat":false})", "duplicate field `chat`"},
  };
  for (const auto& [input, error] : errors) {
    EXPECT_EQ(read_abilities(bytes_of(input)).error(), json::JsonError{error}) << input;
  }
}

TEST(ClientPreferences, DefaultsAndErrors) {
  const std::string defaults =
      R"(OK {"header_mode":"visible","transfer_drawer_auto_open":true,)"
      R"("transfer_drawer_auto_close_ms":1200,"popout_first":false,"client_instruction":""})";
  // An empty object and an empty array both give the defaults. header_mode takes a string or a
  // one-key map such as hidden: null, and variant names are case sensitive.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", defaults},
      {"[]", defaults},
      {R"({"header_mode":{"hidden":null}})",
       R"(OK {"header_mode":"hidden","transfer_drawer_auto_open":true,)"
       R"("transfer_drawer_auto_close_ms":1200,"popout_first":false,"client_instruction":""})"},
      {R"(["compact",false,5,true,"x"])",
       R"(OK {"header_mode":"compact","transfer_drawer_auto_open":false,)"
       R"("transfer_drawer_auto_close_ms":5,"popout_first":true,"client_instruction":"x"})"},
      {R"({"header_mode":"Compact"})",
       "ERR unknown variant `Compact`, expected one of `visible`, `compact`, `hidden`"},
      {R"({"header_mode":1})", "ERR invalid type: integer `1`, expected string or map"},
      {R"({"transfer_drawer_auto_close_ms":-1})", "ERR invalid value: integer `-1`, expected u64"},
      {R"({"transfer_drawer_auto_close_ms":1e3})",
       "ERR invalid type: floating point `1000.0`, expected u64"},
      {R"({"client_instruction":null})", "ERR invalid type: null, expected a string"},
      {R"(["visible",true,1,false,"",0])", "ERR invalid length 6, expected 5 elements in sequence"},
      {"true", "ERR invalid type: boolean `true`, expected struct ClientPreferences"},
  };
  for (const auto& [input, expected] : cases) {
    // Each case reads, writes back and compares the whole outcome text, so the defaults appear in
    // the output.
    EXPECT_EQ(outcome<ClientPreferences>(json::decode_held<ClientPreferences>, input), expected)
        << input;
  }
}

TEST(WebRtcIceServerConfig, AliasesOmissionsAndErrors) {
  // camelCase keys are accepted and written back in snake_case, and password and null fields are
  // left out on write. Unknown keys are dropped, and an entry may also be a positional array.
  // Giving both the alias and the snake_case key counts as a duplicate.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([{"credentialType":"oauth","expiresAtUnix":5}])",
       R"(OK [{"credential_type":"oauth","expires_at_unix":5}])"},
      {R"([{"credential_type":"password","username":null},{}])", "OK [{},{}]"},
      {R"([{"urls":["stun:x"],"username":"u","credential":"c","x":1}])",
       R"(OK [{"urls":["stun:x"],"username":"u","credential":"c"}])"},
      {R"([[["turn:y"]]])", R"(OK [{"urls":["turn:y"]}])"},
      {R"([{"credentialType":"oauth","credential_type":"oauth"}])",
       "ERR duplicate field `credential_type`"},
      {R"([{"urls":"stun:x"}])", "ERR invalid type: string \"stun:x\", expected a sequence"},
      {R"([{"urls":[1]}])", "ERR invalid type: integer `1`, expected a string"},
      {R"([{"credential_type":"token"}])",
       "ERR unknown variant `token`, expected `password` or `oauth`"},
      {R"([[[],null,null,"password",null,1]])",
       "ERR invalid length 6, expected 5 elements in sequence"},
      {"{}", "ERR invalid type: map, expected a sequence"},
      {"null", "ERR invalid type: null, expected a sequence"},
      {"[5]", "ERR invalid type: integer `5`, expected struct WebRtcIceServerConfig"},
  };
  // A top-level object or null is refused, because the list must be an array.
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(outcome<std::vector<WebRtcIceServerConfig>>(
                  json::decode_held<std::vector<WebRtcIceServerConfig>>, input),
              expected)
        << input;
  }
}

}  // namespace
}  // namespace hollesmirn::core::wire
