#include <gtest/gtest.h>

#include <string>

#include "core/session/session_error.hpp"
#include "core/session/tls_server_name.hpp"

namespace hollesmirn::core::session {
namespace {

TEST(TlsServerNameTest, IpAddressesDnsNamesAndTheRest) {
  using Kind = TlsServerName::Kind;
  const std::string label63(63, 'a');
  const std::string long_name =
      label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  struct Case {
    std::string host;
    std::optional<Kind> kind;
  };
  const std::vector<Case> cases = {
      {"10.0.0.5", Kind::IpAddress},
      {"::1", Kind::IpAddress},
      {"localhost", Kind::DnsName},
      {"mux-1.example.org", Kind::DnsName},
      {"example.org.", Kind::DnsName},
      {label63 + ".org", Kind::DnsName},
      {long_name, Kind::DnsName},
      {long_name + "b", std::nullopt},
      {label63 + "a.org", std::nullopt},
      {"[::1]", std::nullopt},
      {"a..b", std::nullopt},
      {"under_score.org", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"example.org..", std::nullopt},
      {"sp ace", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_tls_server_name(c.host);
    if (c.kind) {
      ASSERT_TRUE(parsed) << c.host;
      EXPECT_EQ(parsed->kind, *c.kind) << c.host;
    } else {
      ASSERT_FALSE(parsed) << c.host;
      EXPECT_EQ(parsed.error(), "invalid dns name");
    }
  }
  EXPECT_EQ(long_name.size(), 253u);
}

TEST(TlsServerNameTest, MapSniErrorNamesTheHost) {
  auto mapped = map_sni_error(parse_tls_server_name("[::1]"), "[::1]");
  ASSERT_FALSE(mapped);
  EXPECT_EQ(mapped.error().display(), "protocol: invalid SNI host [::1]: invalid dns name");
  EXPECT_TRUE(map_sni_error(parse_tls_server_name("localhost"), "localhost"));
}

TEST(SessionErrorTest, DisplayAndStartUpTexts) {
  // The start-up names its stage once: a Multiplex error's own text already begins with it.
  const struct {
    SessionError error;
    const char* display;
    const char* start_up;
  } cases[] = {
      {SessionError::io("x"), "I/O: x", "multiplex: I/O: x"},
      {SessionError::multiplex("frame: y"), "multiplex: frame: y", "multiplex: frame: y"},
      {SessionError::multiplex("I/O: timed out waiting for welcome"),
       "multiplex: I/O: timed out waiting for welcome",
       "multiplex: I/O: timed out waiting for welcome"},
      {SessionError::protocol("p"), "protocol: p", "multiplex: protocol: p"},
      {SessionError::auth("a"), "auth: a", "multiplex: auth: a"},
      {SessionError::dial("dial multiplex h:1", "refused"), "dial multiplex h:1",
       "multiplex: dial multiplex h:1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.start_up_text(), c.start_up);
  }
}

}  // namespace
}  // namespace hollesmirn::core::session
