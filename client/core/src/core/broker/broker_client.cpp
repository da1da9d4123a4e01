/*
 * Sends each broker operation as one HTTP request and turns the answer into a typed result. Each
 * public operation builds a request, using post or building the GET by hand, then awaits send,
 * which runs the blocking HTTP call on the thread pool. It then passes the exchange through
 * classify_answer and decodes the body with a broker_json decoder. The three sign-in operations
 * share login_success_from, which also maps the login stages to their errors.
 */
#include "core/broker/broker_client.hpp"

#include "core/broker/broker_answer.hpp"
#include "core/broker/broker_json.hpp"
#include "core/broker/broker_text.hpp"
#include "core/broker/service_addresses.hpp"
#include "core/platform/runtime.hpp"

namespace hollesmirn::core::broker {
namespace {

// Views the string's bytes as unsigned octets for the JSON decoders without copying them, so the
// view is valid only while the string lives.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The three sign-in answers share their checks; only the login looks at the stage.
Expected<LoginSuccess, BrokerError> login_success_from(const std::string& body, std::string_view op,
                                                       bool check_stage) {
  auto decoded = decode_login_response(bytes_of(body));
  if (!decoded) return unexpected(undecodable_body(op));
  LoginResponseBody& answer = *decoded;
  // Only the login passes check_stage, so a stage in a TOTP or recovery answer is ignored and a
  // bearer is required. A stage other than the three named here also falls through to the bearer
  // check.
  if (check_stage && answer.stage) {
    if (*answer.stage == "totp-required") {
      return unexpected(BrokerError{BrokerError::TwoFactorRequired{answer.challenge.value_or("")}});
    }
    if (*answer.stage == "admin-passkey-required" ||
        *answer.stage == "admin-passkey-registration-required") {
      // registered is true for admin-passkey-required and false for
      // admin-passkey-registration-required. The console address comes from admin_console_url.
      return unexpected(BrokerError{BrokerError::PrivilegedAdminPasskeyRequired{
          admin_console_url(), *answer.stage == "admin-passkey-required"}});
    }
  }
  if (!answer.bearer) {
    return unexpected(broker_other(std::string(op) + " OK but no bearer in response"));
  }
  // A bearer of exactly kMaxBearerBytes (65536 bytes) is accepted; one byte more fails.
  if (answer.bearer->size() > kMaxBearerBytes) {
    return unexpected(broker_other(std::string(op) + " OK but the bearer is too long (" +
                                   std::to_string(answer.bearer->size()) + " bytes, at most " +
                                   std::to_string(kMaxBearerBytes) + ")"));
  }
  // The bearer and the roles are moved out of the decoded answer, which is not used afterwards. A
  // missing user_id becomes an empty string.
  return LoginSuccess{std::move(*answer.bearer), answer.user_id.value_or(""),
                      std::move(answer.roles)};
}

// The caller names T and Decode is deduced. Any decoder failure collapses into the fixed
// undecodable_body text, and the decoder's own message is dropped.
template <typename T, typename Decode>
Expected<T, BrokerError> decoded_or_undecodable(const std::string& body, std::string_view op,
                                                Decode decode) {
  auto decoded = decode(bytes_of(body));
  if (!decoded) return unexpected(undecodable_body(op));
  return std::move(*decoded);
}

std::string bearer_header(const std::string& bearer) { return "Bearer " + bearer; }

}  // namespace

// Every byte that is not a letter, digit, -, ., _ or ~ becomes %XX with uppercase hex. A session
// id such as a/b therefore becomes a%2Fb and cannot add a path step. An empty id stays empty.
std::string encode_path_segment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : segment) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded.push_back(c);
    } else {
      // The cast to unsigned char keeps bytes of 0x80 and above non-negative, so the byte 0xC3
      // indexes kHex as C and then 3.
      const auto byte = static_cast<unsigned char>(c);
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  // "." and ".." would be read as path steps, not as an id.
  if (encoded == ".") return "%2E";
  if (encoded == "..") return "%2E%2E";
  return encoded;
}

Expected<BrokerClient, BrokerError> new_broker_http_client(asio::thread_pool& pool,
                                                           std::string_view server,
                                                           const BrokerClientConfig& config) {
  auto http = http::HttpClient::create(
      http::ClientConfig{std::string(kBrokerUserAgent), config.timeout, config.extra_trust_pem});
  if (!http) return unexpected(broker_unreachable(format_error_chain(http.error())));
  std::string_view base = server;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return BrokerClient(pool, std::string(base), std::move(*http));
}

BrokerClient::BrokerClient(asio::thread_pool& pool, std::string base_url,
                           std::unique_ptr<http::HttpClient> http)
    : pool_(&pool), base_url_(std::move(base_url)), http_(std::move(http)) {}

asio::awaitable<BrokerClient::Exchange> BrokerClient::send(http::Request request) {
  // Only a raw pointer to the HTTP client enters the blocking job, so this BrokerClient must stay
  // alive until the await finishes.
  http::HttpClient* client = http_.get();
  // Named first: g++ miscompiles a temporary built inside co_await.
  auto exchange = [client, request = std::move(request)] { return client->perform(request); };
  co_return co_await platform::run_blocking(*pool_, std::move(exchange));
}

http::Request BrokerClient::post(std::string_view path, std::optional<std::string> body,
                                 const std::string* bearer) const {
  http::Request request;
  request.method = http::Method::Post;
  request.url = base_url_ + std::string(path);
  // Content-Type is added only when there is a body; the refresh request sends none.
  if (body) request.headers.emplace_back("Content-Type", "application/json");
  if (bearer != nullptr) request.headers.emplace_back("Authorization", bearer_header(*bearer));
  request.body = std::move(body);
  return request;
}

BrokerClient::Result<LoginSuccess> BrokerClient::login(std::string username, std::string password) {
  auto request = post("/v1/auth/login", encode_login_request(username, password));
  const auto exchange = co_await send(std::move(request));
  // With the default rules, a 401 becomes InvalidCredentials and a 404 gets no special meaning.
  const auto body = classify_answer(exchange, {.op = "login"});
  if (!body) co_return unexpected(body.error());
  co_return login_success_from(*body, "login", true);
}

BrokerClient::Result<LoginSuccess> BrokerClient::login_totp(std::string challenge,
                                                            std::string code) {
  auto request = post("/v1/auth/login/totp", encode_totp_request(challenge, code));
  const auto exchange = co_await send(std::move(request));
  const auto body = classify_answer(exchange, {.op = "totp"});
  if (!body) co_return unexpected(body.error());
  co_return login_success_from(*body, "totp", false);
}

BrokerClient::Result<LoginSuccess> BrokerClient::login_recovery(std::string challenge,
                                                                std::string recovery_code) {
  auto request = post("/v1/auth/login/recovery", encode_recovery_request(challenge, recovery_code));
  const auto exchange = co_await send(std::move(request));
  const auto body = classify_answer(exchange, {.op = "recovery"});
  if (!body) co_return unexpected(body.error());
  co_return login_success_from(*body, "recovery", false);
}

BrokerClient::Result<SessionResponseBody> BrokerClient::create_session(std::string bearer) {
  auto request = post("/v1/sessions", encode_create_session_request(), &bearer);
  const auto exchange = co_await send(std::move(request));
  const auto body = classify_answer(exchange, {.op = "session"});
  if (!body) co_return unexpected(body.error());
  co_return decoded_or_undecodable<SessionResponseBody>(*body, "session", decode_session_response);
}

BrokerClient::Result<SessionResponseBody> BrokerClient::refresh_session(std::string bearer,
                                                                        std::string session_id) {
  auto request =
      post("/v1/sessions/" + encode_path_segment(session_id) + "/refresh", std::nullopt, &bearer);
  const auto exchange = co_await send(std::move(request));
  // An unreadable refresh body is handed on as empty. The decoder then fails, and its own message,
  // rather than the fixed undecodable text, reaches the error.
  const auto body = classify_answer(exchange, {.op = "refresh", .unreadable_body_as_empty = true});
  if (!body) co_return unexpected(body.error());
  auto decoded = decode_session_response(bytes_of(*body));
  if (!decoded) {
    co_return unexpected(broker_other("decode refresh: " + decoded.error().display()));
  }
  co_return std::move(*decoded);
}

BrokerClient::Result<RecommendedVersionResponseBody> BrokerClient::fetch_recommended_version() {
  http::Request request;
  request.method = http::Method::Get;
  // This is a GET with no body and no bearer. A 401 here is reported as a rejection with its
  // status, not as InvalidCredentials.
  request.url = base_url_ + "/v1/release/recommended-version";
  const auto exchange = co_await send(std::move(request));
  const auto body = classify_answer(
      exchange, {.op = "recommended-version", .unauthorized_is_invalid_credentials = false});
  if (!body) co_return unexpected(body.error());
  co_return decoded_or_undecodable<RecommendedVersionResponseBody>(
      *body, "recommended-version", decode_recommended_version_response);
}

BrokerClient::Result<PasswordResetQuestionsResponseBody> BrokerClient::password_reset_questions(
    std::string username) {
  auto request =
      post("/v1/auth/password-reset/questions", encode_password_reset_questions_request(username));
  const auto exchange = co_await send(std::move(request));
  // Here 404, 405 and 501 mean the broker offers no password reset, and a 401 is reported as a
  // rejection rather than as InvalidCredentials.
  const auto body = classify_answer(exchange, {.op = "password-reset questions",
                                               .unauthorized_is_invalid_credentials = false,
                                               .not_found_is_reset_unavailable = true});
  if (!body) co_return unexpected(body.error());
  auto decoded = decoded_or_undecodable<PasswordResetQuestionsResponseBody>(
      *body, "password-reset questions", decode_password_reset_questions_response);
  // The count checks run only on a decoded answer; a decoding failure passes through unchanged. An
  // empty list is refused, and so is any list longer than kMostPasswordResetQuestions: 32
  // questions pass but 33 do not.
  if (decoded && decoded->questions.empty()) {
    co_return unexpected(broker_other("password reset returned no security questions"));
  }
  if (decoded && decoded->questions.size() > kMostPasswordResetQuestions) {
    co_return unexpected(broker_other("password reset returned " +
                                      std::to_string(decoded->questions.size()) +
                                      " security questions, more than anyone can answer (at most " +
                                      std::to_string(kMostPasswordResetQuestions) + ")"));
  }
  co_return decoded;
}

BrokerClient::Result<PasswordResetVerifyResponseBody> BrokerClient::password_reset_verify(
    std::string challenge, ResetAnswers answers) {
  auto request = post("/v1/auth/password-reset/verify",
                      encode_password_reset_verify_request(challenge, answers));
  const auto exchange = co_await send(std::move(request));
  // Here 401 keeps its default meaning of InvalidCredentials, while 404, 405 and 501 still mean
  // that reset is unavailable.
  const auto body = classify_answer(
      exchange, {.op = "password-reset verify", .not_found_is_reset_unavailable = true});
  if (!body) co_return unexpected(body.error());
  co_return decoded_or_undecodable<PasswordResetVerifyResponseBody>(
      *body, "password-reset verify", decode_password_reset_verify_response);
}

BrokerClient::Result<void> BrokerClient::password_reset_complete(std::string reset_token,
                                                                 std::string new_password) {
  auto request = post("/v1/auth/password-reset/complete",
                      encode_password_reset_complete_request(reset_token, new_password));
  auto exchange = co_await send(std::move(request));
  // A success answer's body is not read, so a broken one does not matter.
  if (exchange && exchange->status >= 200 && exchange->status <= 299)
    co_return Expected<void, BrokerError>{};
  const auto body = classify_answer(
      exchange, {.op = "password-reset complete", .not_found_is_reset_unavailable = true});
  co_return unexpected(body ? undecodable_body("password-reset complete") : body.error());
}

}  // namespace hollesmirn::core::broker
