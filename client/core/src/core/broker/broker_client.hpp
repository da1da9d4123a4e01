#pragma once
// The broker's HTTPS API: one client per task, never shared. Each operation sends exactly
// one request on the runtime's blocking pool and classifies the answer; nothing is retried
// and nothing is logged.

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/util/expected.hpp"
#include "core/broker/broker_bodies.hpp"
#include "core/broker/broker_error.hpp"
#include "core/http/http_client.hpp"

namespace hollesmirn::core::broker {

inline constexpr std::string_view kBrokerUserAgent = "hollesmirn-client/1.0.2";

// The longest bearer token a sign-in accepts. It travels in a request header, where web
// servers take 8 to 64 KiB and libcurl refuses a request head of over 1 MiB (as "Out of
// memory"); a longer token could never be used, so the sign-in refuses it plainly.
inline constexpr std::size_t kMaxBearerBytes = 64 * 1024;

struct BrokerClientConfig {
  std::chrono::milliseconds timeout{10'000};
  // Trusted in addition to the built-in roots; set only by tests and the probe.
  std::string extra_trust_pem;
};

using ResetAnswers = std::vector<std::pair<std::string, std::string>>;  // (question id, answer)

class BrokerClient {
 public:
  BrokerClient(asio::thread_pool& pool, std::string base_url,
               std::unique_ptr<http::HttpClient> http);

  // The server address without trailing slashes.
  [[nodiscard]] const std::string& base_url() const { return base_url_; }

  template <typename T>
  using Result = asio::awaitable<Expected<T, BrokerError>>;

  [[nodiscard]] Result<LoginSuccess> login(std::string username, std::string password);
  [[nodiscard]] Result<LoginSuccess> login_totp(std::string challenge, std::string code);
  [[nodiscard]] Result<LoginSuccess> login_recovery(std::string challenge,
                                                    std::string recovery_code);
  [[nodiscard]] Result<SessionResponseBody> create_session(std::string bearer);
  [[nodiscard]] Result<SessionResponseBody> refresh_session(std::string bearer,
                                                            std::string session_id);
  [[nodiscard]] Result<RecommendedVersionResponseBody> fetch_recommended_version();
  [[nodiscard]] Result<PasswordResetQuestionsResponseBody> password_reset_questions(
      std::string username);
  [[nodiscard]] Result<PasswordResetVerifyResponseBody> password_reset_verify(std::string challenge,
                                                                              ResetAnswers answers);
  [[nodiscard]] Result<void> password_reset_complete(std::string reset_token,
                                                     std::string new_password);

 private:
  using Exchange = Expected<http::Response, http::HttpError>;
  asio::awaitable<Exchange> send(http::Request request);
  [[nodiscard]] http::Request post(std::string_view path, std::optional<std::string> body,
                                   const std::string* bearer = nullptr) const;

  asio::thread_pool* pool_;
  std::string base_url_;
  std::unique_ptr<http::HttpClient> http_;
};

// Builds the client; the address is not checked here (a malformed one fails at the first
// request). Fails only when the HTTP client cannot be built.
[[nodiscard]] Expected<BrokerClient, BrokerError> new_broker_http_client(
    asio::thread_pool& pool, std::string_view server, const BrokerClientConfig& config = {});

// The session id as one percent-encoded path segment.
[[nodiscard]] std::string encode_path_segment(std::string_view segment);

}  // namespace hollesmirn::core::broker
