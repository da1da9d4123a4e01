#pragma once
// A small blocking HTTP/1.1 and HTTP/2 client over libcurl. Trust is always the built-in
// roots (plus an extra anchor a test passes in), the peer is always verified, redirects are
// never followed, and plain http:// is refused unless the host is a loopback address.
// Callers on the runtime run `perform` through platform::run_blocking.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/util/expected.hpp"

namespace hollesmirn::core::http {

// A failure with its causes: the first entry is this client's own description, each further
// entry the cause of the one before it.
struct HttpError {
  std::vector<std::string> chain;
};

enum class Method { Get, Post };

// Holds credentials in its headers and body: no log formatter.
struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent as is. A POST without a body sends no content type.
  std::optional<std::string> body;
};

struct Response {
  long status = 0;
  std::string body;
  // Set when the status and headers arrived but the body could not be read whole; `body`
  // then holds what came before the failure.
  std::optional<HttpError> body_error;
};

struct ClientConfig {
  std::string user_agent;
  std::chrono::milliseconds timeout{10'000};  // the whole exchange, body included
  // Trusted in addition to the built-in roots; for tests against a private CA only.
  std::string extra_trust_pem;
};

inline constexpr std::size_t kMaxResponseBody = 16 * 1024 * 1024;

class HttpClient {
 public:
  [[nodiscard]] static Expected<std::unique_ptr<HttpClient>, HttpError> create(ClientConfig config);
  struct Handle;
  HttpClient(ClientConfig config, std::unique_ptr<Handle> handle);  // use create()
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // One exchange; blocks up to the timeout. Not for concurrent use: one caller at a time.
  [[nodiscard]] Expected<Response, HttpError> perform(const Request& request);

 private:
  ClientConfig config_;
  std::string trust_pem_;
  std::unique_ptr<Handle> handle_;
};

// The address with the user-info part of its authority ("user:password@") taken out, for
// every text and log line that quotes it: a password typed into an address is never shown.
// Works on any text, parsable or not; the authority ends at the first "/", "?" or "#".
[[nodiscard]] std::string without_user_info(std::string_view address);

// Whether a host (as it appears in a URL, IPv6 in brackets) is 127.0.0.0/8, ::1 or localhost.
[[nodiscard]] bool is_loopback_host(std::string_view host);

}  // namespace hollesmirn::core::http
