// How broker answers become results or errors, and the bounded texts they carry.

#include <gtest/gtest.h>

#include <string>

#include "base/text/utf8.hpp"
#include "core/broker/broker_answer.hpp"
#include "core/broker/broker_client.hpp"
#include "core/broker/broker_text.hpp"
#include "core/http/http_client.hpp"

namespace hollesmirn::core::broker {
namespace {

using Exchange = Expected<http::Response, http::HttpError>;

Exchange answer(long status, std::string body = {}) {
  return http::Response{status, std::move(body), std::nullopt};
}

Exchange broken_body(long status) {
  return http::Response{status, "{\"par",
                        http::HttpError{{"request or response body error", "Timeout was reached"}}};
}

constexpr const char* kBadGatewayPage =
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
    "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n"
    "</body>\r\n</html>\r\n";

std::string text_of(const Expected<std::string, BrokerError>& result) {
  return result ? "body " + *result : result.error().display();
}

TEST(BrokerAnswer, StatusMatrix) {
  const AnswerRules login{.op = "login"};
  const AnswerRules version{.op = "recommended-version",
                            .unauthorized_is_invalid_credentials = false};
  const AnswerRules questions{.op = "password-reset questions",
                              .unauthorized_is_invalid_credentials = false,
                              .not_found_is_reset_unavailable = true};
  const AnswerRules verify{.op = "password-reset verify", .not_found_is_reset_unavailable = true};
  const AnswerRules refresh{.op = "refresh", .unreadable_body_as_empty = true};
  struct Case {
    const AnswerRules& rules;
    Exchange exchange;
    std::string expected;
  };
  const Case cases[] = {
      {login, answer(200, "{}"), "body {}"},
      {login, answer(204), "body "},
      {login, answer(401, "whatever"), "invalid credentials"},
      {login, answer(403, "denied"), "broker rejected request: login http 403: denied"},
      {login, answer(503, "Service Unavailable"),
       "broker rejected request: login http 503: Service Unavailable"},
      {login, answer(404, "gone"), "broker rejected request: login http 404: gone"},
      {login, answer(302, ""), "broker rejected request: login http 302: "},
      {login, broken_body(200), "broker error: decode login: request or response body error"},
      {login, broken_body(500), "broker rejected request: login http 500: "},
      {refresh, broken_body(200), "body "},
      {version, answer(401, "no"), "broker rejected request: recommended-version http 401: no"},
      {questions, answer(401, "no"),
       "broker rejected request: password-reset questions http 401: no"},
      {questions, answer(404), "password reset is not available"},
      {questions, answer(405), "password reset is not available"},
      {verify, answer(501), "password reset is not available"},
      {verify, answer(401), "invalid credentials"},
      {login, answer(400, "bad \xFF\xFE byte"),
       "broker rejected request: login http 400: bad \xEF\xBF\xBD\xEF\xBF\xBD byte"},
      // A proxy's or web server's page in place of an answer: its status, never its markup.
      {login, answer(502, kBadGatewayPage),
       "broker rejected request: login http 502: the broker answered with an error page"},
      {login, answer(200, "<html><body>Sign in</body></html>"),
       "broker error: login http 200: the broker answered with an error page"},
      {refresh, answer(200, "\xEF\xBB\xBF\r\n  <?xml version=\"1.0\"?><error/>"),
       "broker error: refresh http 200: the broker answered with an error page"},
      {questions, answer(503, "\n<HTML>down</HTML>"),
       "broker rejected request: password-reset questions http 503: the broker answered with an "
       "error page"},
      {login, answer(502, "Bad Gateway"), "broker rejected request: login http 502: Bad Gateway"},
      {login, answer(200, "{\"note\":\"<b>\"}"), "body {\"note\":\"<b>\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(classify_answer(c.exchange, c.rules)), c.expected) << c.expected;
  }
}

TEST(BrokerAnswer, TransportFailureIsUnreachableWithTheChain) {
  const Exchange failed = unexpected(http::HttpError{
      {"error sending request for url (https://b.example/v1/auth/login)", "Couldn't connect"}});
  EXPECT_EQ(text_of(classify_answer(failed, {.op = "login"})),
            "broker unreachable: error sending request for url "
            "(https://b.example/v1/auth/login) \xE2\x80\x94 Couldn't connect");
}

TEST(BrokerAnswer, RejectedBodiesKeepAtMost200BytesOnACharacterBoundary) {
  const std::string letters(300, 'a');
  EXPECT_EQ(text_of(classify_answer(answer(500, letters), {.op = "login"})),
            "broker rejected request: login http 500: " + std::string(200, 'a'));
  // Bytes 199 to 201 form one three-byte character: cut before it.
  const std::string straddling = std::string(198, 'b') + "\xE2\x82\xAC" + "tail";
  EXPECT_EQ(text_of(classify_answer(answer(500, straddling), {.op = "login"})),
            "broker rejected request: login http 500: " + std::string(198, 'b'));
  const std::string exact(200, 'c');
  EXPECT_EQ(text_of(classify_answer(answer(500, exact), {.op = "login"})),
            "broker rejected request: login http 500: " + exact);
}

TEST(BrokerText, ErrorChainIsJoinedAndCutAt400Bytes) {
  EXPECT_EQ(format_error_chain({{"a", "b", "c"}}), "a \xE2\x80\x94 b \xE2\x80\x94 c");
  EXPECT_EQ(format_error_chain({{std::string(400, 'x')}}), std::string(400, 'x'));
  EXPECT_EQ(format_error_chain({{std::string(401, 'x')}}), std::string(400, 'x') + "\xE2\x80\xA6");
  // Bytes 400 and 401 belong to one two-byte character.
  EXPECT_EQ(format_error_chain({{std::string(399, 'y') + "\xC3\xA9" + "zz"}}),
            std::string(399, 'y') + "\xE2\x80\xA6");
}

TEST(BrokerText, LossyDecodingReplacesEachBrokenSequenceOnce) {
  EXPECT_EQ(text::utf8_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(text::utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");              // truncated: one mark
  EXPECT_EQ(text::utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong: two
  EXPECT_EQ(text::utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST(BrokerClient, SessionIdIsOnePercentEncodedPathSegment) {
  EXPECT_EQ(encode_path_segment("s-1_a.b~"), "s-1_a.b~");
  EXPECT_EQ(encode_path_segment("../admin?x=1#f"), "..%2Fadmin%3Fx%3D1%23f");
  EXPECT_EQ(encode_path_segment(".."), "%2E%2E");
  EXPECT_EQ(encode_path_segment("a b/\xC3\xA9"), "a%20b%2F%C3%A9");
}

TEST(HttpClient, AddressesAreQuotedWithoutTheirUserInfo) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"https://user:password@host/", "https://host/"},
      {"https://user:p%40ss@host:8443/v1/auth/login", "https://host:8443/v1/auth/login"},
      {"HTTP://user@127.0.0.1:9", "HTTP://127.0.0.1:9"},
      {"https://us@er:pa@ss@host/x", "https://host/x"},  // up to the authority's last "@"
      {"user:password@host/path", "host/path"},          // no scheme
      {"https://host/path@v1?to=a@b#x@y", "https://host/path@v1?to=a@b#x@y"},  // not user-info
      {"https://host", "https://host"},
      {"https://[::1]:8/", "https://[::1]:8/"},
      {"not a url", "not a url"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(http::without_user_info(c.address), c.shown) << c.address;
}

TEST(HttpClient, LoopbackHosts) {
  for (const char* host : {"127.0.0.1", "127.255.0.9", "localhost", "LocalHost", "[::1]"}) {
    EXPECT_TRUE(http::is_loopback_host(host)) << host;
  }
  for (const char* host : {"128.0.0.1", "10.0.0.1", "localhost.example", "[::2]", "example.com",
                           "[::ffff:7f00:1]", "127.0.0.1.nip.io", ""}) {
    EXPECT_FALSE(http::is_loopback_host(host)) << host;
  }
}

}  // namespace
}  // namespace hollesmirn::core::broker
