/*
 * Sends one HTTP request at a time through a single reused curl easy handle. perform checks the
 * address (https, or http only to a loopback host), resets the handle and sets every option anew.
 * It then collects status and body through callbacks that share one Exchange record on its own
 * stack. TLS trusts only the built-in roots plus the config's extra PEM, and a hook before the
 * handshake gathers every certificate-check reason and passes the URL's host to the peer-name
 * check. A failure before the final headers becomes an HttpError; a later one returns the response
 * with body_error set. Calls on one client must not overlap, since they share the handle.
 */
#include "core/http/http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include "base/text/ascii_case.hpp"
#include "core/http/trust_roots.hpp"
#include "core/tls/peer_name.hpp"
#include "core/tls/verify_reasons.hpp"

namespace hollesmirn::core::http {
namespace {

// curl_global_init must run once per process before any handle is made; call_once also makes
// concurrent first calls wait for it.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter serves all three curl types by overload, so each unique_ptr frees with the matching
// curl call.
struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, CurlDeleter>;
using UrlPtr = std::unique_ptr<CURLU, CurlDeleter>;
using ListPtr = std::unique_ptr<curl_slist, CurlDeleter>;

// Builds a chain of up to three levels, skipping an empty cause or detail, and a detail equal to
// the level before it: error_of("a", "b", "b") gives ["a", "b"], and error_of("a", "", "c") gives
// ["a", "c"].
HttpError error_of(std::string first, std::string cause = {}, std::string detail = {}) {
  HttpError error{{std::move(first)}};
  if (!cause.empty()) error.chain.push_back(std::move(cause));
  if (!detail.empty() && detail != error.chain.back()) error.chain.push_back(std::move(detail));
  return error;
}

// Copies a part out of a parsed URL and frees curl's string; an absent part or a failed read gives
// an empty string.
std::string url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string copy(value);
  curl_free(value);
  return copy;
}

struct CheckedUrl {
  std::string url;   // as it will be requested
  std::string host;  // as the URL writes it, IPv6 in brackets
};

// The address as it will be requested, or why it cannot be.
Expected<CheckedUrl, HttpError> checked_url(const std::string& text) {
  UrlPtr url(curl_url());
  if (!url) return unexpected(error_of("builder error", "out of memory"));
  const CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0);
  if (parsed != CURLUE_OK) {
    return unexpected(error_of("builder error", curl_url_strerror(parsed)));
  }
  // A missing host reads as empty, which is_loopback_host rejects, so such an http URL is refused
  // below.
  const std::string scheme = text::ascii_lower(url_part(url.get(), CURLUPART_SCHEME));
  std::string host = url_part(url.get(), CURLUPART_HOST);
  if (scheme != "https" && scheme != "http") {
    return unexpected(error_of("builder error", "URL scheme is not allowed"));
  }
  // Credentials never travel unencrypted to another machine.
  if (scheme == "http" && !is_loopback_host(host)) {
    return unexpected(
        error_of("builder error", "plain http is allowed only to a loopback host; use https"));
  }
  // The URL is read back from curl rather than passed on as given, so what is requested is curl's
  // own reassembly of it.
  return CheckedUrl{url_part(url.get(), CURLUPART_URL), std::move(host)};
}

// State the callbacks share during one perform; it lives on perform's stack, so it is valid only
// while curl_easy_perform runs.
struct Exchange {
  Response response;
  bool headers_complete = false;
  bool body_too_large = false;
  CURL* easy = nullptr;
  std::string host;
  // Every reason a failed certificate check found; curl itself names only the first.
  std::string verify_reasons;
};

// Before each TLS handshake: OpenSSL checks the name too, so its reasons cover a wrong host.
CURLcode watch_certificate_check(CURL* /*easy*/, void* context, void* user) {
  // Turns on reason collection for this context and points the reasons at this exchange. It fails
  // the transfer when no peer name can be formed from the host or check_peer_name refuses it.
  auto& exchange = *static_cast<Exchange*>(user);
  auto* native = static_cast<SSL_CTX*>(context);
  tls::verify_peers_collecting_reasons(native);
  tls::collect_reasons_into(native, &exchange.verify_reasons);
  auto name = tls::peer_name_of(exchange.host);
  if (!name || !tls::check_peer_name(SSL_CTX_get0_param(native), *name)) {
    return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  // A blank line ends a header block; curl calls this for every header line of every block,
  // interim ones included.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim 1xx answer is followed by the real one.
    if (status >= 200) {
      exchange.headers_complete = true;
      exchange.response.status = status;
    }
  }
  // Returning the full length tells curl every header byte was taken.
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  // The check runs before appending, so the body never exceeds kMaxResponseBody; a chunk that
  // would cross the limit is dropped whole.
  if (exchange.response.body.size() + length > kMaxResponseBody) {
    exchange.body_too_large = true;
    return 0;  // makes curl stop with a write error
  }
  exchange.response.body.append(data, length);
  return length;
}

}  // namespace

std::string without_user_info(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t authority_end = address.find_first_of("/?#", authority);
  const std::string_view host_part = address.substr(authority, authority_end - authority);
  const std::size_t at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  std::string shown(address.substr(0, authority));
  shown += address.substr(authority + at + 1);
  return shown;
}

bool is_loopback_host(std::string_view host) {
  if (text::equals_ignoring_ascii_case(host, "localhost")) return true;
  std::string address(host);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 &&
           std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) != 1) return false;
  return (ntohl(v4.s_addr) >> 24) == 127;
}

struct HttpClient::Handle {
  EasyPtr easy;
};

HttpClient::HttpClient(ClientConfig config, std::unique_ptr<Handle> handle)
    : config_(std::move(config)), handle_(std::move(handle)) {
  // Built-in roots come first, then the extra PEM after a newline, so its first line starts a line
  // of its own.
  trust_pem_ = std::string(built_in_roots_pem());
  if (!config_.extra_trust_pem.empty()) {
    trust_pem_.append("\n").append(config_.extra_trust_pem);
  }
}

HttpClient::~HttpClient() = default;

Expected<std::unique_ptr<HttpClient>, HttpError> HttpClient::create(ClientConfig config) {
  global_init_once();
  auto handle = std::make_unique<Handle>();
  handle->easy.reset(curl_easy_init());
  if (!handle->easy) return unexpected(error_of("builder error", "cannot create curl handle"));
  return std::make_unique<HttpClient>(std::move(config), std::move(handle));
}

Expected<Response, HttpError> HttpClient::perform(const Request& request) {
  auto url = checked_url(request.url);
  if (!url) return unexpected(std::move(url).error());

  CURL* easy = handle_->easy.get();
  // Keeps the connection cache, drops every option of the previous exchange.
  curl_easy_reset(easy);

  ListPtr headers;
  // curl_slist_append returns the new head, or null, in which case the old list stays owned. The
  // old head is released rather than freed, because the grown list still contains it.
  auto add_header = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown != nullptr) {
      (void)headers.release();
      headers.reset(grown);
    }
  };
  add_header("Accept: */*");
  // An "Expect:" with no value stops curl from sending Expect: 100-continue before a POST body.
  add_header("Expect:");
  for (const auto& [name, value] : request.headers) add_header(name + ": " + value);

  Exchange exchange;
  exchange.easy = easy;
  char detail[CURL_ERROR_SIZE] = {};
  curl_blob trust{};
  trust.data = trust_pem_.data();
  trust.len = trust_pem_.size();
  // With CURL_BLOB_NOCOPY curl reads trust_pem_ in place, so that string must stay unchanged while
  // the transfer runs.
  trust.flags = CURL_BLOB_NOCOPY;

  exchange.host = url->host;
  curl_easy_setopt(easy, CURLOPT_URL, url->url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a 3xx answer reaches the caller as is, and no request goes to
  // an address checked_url did not see.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Timeouts then work without signals, as libcurl requires in a multithreaded program.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The timeout's count is handed over as milliseconds; curl reads 0 as no limit.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(config_.timeout.count()));
  // HTTP/2 is tried only over TLS, so plain http to loopback stays HTTP/1.1.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, config_.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
  // Trust only what we ship (and a test's extra anchor), never the system store.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &trust);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 is the VERIFYHOST value that checks the certificate's name against the host.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // TLS 1.2 is the lowest version accepted.
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, watch_certificate_check);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  static const std::string kNoBody;
  // A missing body becomes an empty one, so POSTFIELDS never gets a null pointer and curl never
  // falls back to reading the body from stdin.
  const std::string& body = request.body ? *request.body : kNoBody;
  if (request.method == Method::Post) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The size is given explicitly, so a body containing NUL bytes is sent whole.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    // Otherwise curl labels the POST as a form.
    if (!request.body) add_header("Content-Type:");
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  // Set after the optional Content-Type line above, so that line is part of the list curl sends.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode outcome = curl_easy_perform(easy);
  // The options point into this frame; leave nothing dangling in the handle.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

  if (outcome == CURLE_OK) return std::move(exchange.response);
  // When on_body's limit caused the write error, the message names that real cause instead of
  // curl's generic one.
  std::string cause = exchange.body_too_large ? "response body too large"
                                              : std::string(curl_easy_strerror(outcome));
  std::string detail_text = detail;
  if (!exchange.verify_reasons.empty()) {
    // The collected OpenSSL reasons replace curl's error-buffer text, which names only the first.
    detail_text = "certificate verify failed: " + exchange.verify_reasons;
  }
  // Once the final headers have arrived, the status is known, so the response is returned with
  // body_error set instead of failing; for an oversized body the detail is left out.
  if (exchange.headers_complete) {
    exchange.response.body_error = error_of("request or response body error", std::move(cause),
                                            exchange.body_too_large ? "" : detail_text);
    return std::move(exchange.response);
  }
  // Before the final headers, the whole request failed; the URL in the message has its user info
  // stripped.
  return unexpected(error_of("error sending request for url (" + without_user_info(url->url) + ")",
                             std::move(cause), std::move(detail_text)));
}

}  // namespace hollesmirn::core::http
