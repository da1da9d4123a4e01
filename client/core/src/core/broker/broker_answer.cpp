#include "core/broker/broker_answer.hpp"

#include "base/text/utf8.hpp"
#include "core/broker/broker_text.hpp"

namespace hollesmirn::core::broker {
namespace {

// The broker API's own rule: a status text quotes at most 200 bytes of the body, no mark.
constexpr std::size_t kStatusBodyLimit = 200;

bool is_reset_unavailable_status(long status) {
  return status == 404 || status == 405 || status == 501;
}

// An HTML (or XML) page, as a proxy or web server sends in place of the broker's answer. No
// JSON text begins with "<", so such a body never held an answer.
bool is_markup(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '<';
}

// "{op} http {status}: the broker answered with an error page": the status, never the markup.
std::string error_page_text(std::string_view op, long status) {
  return std::string(op) + " http " + std::to_string(status) +
         ": the broker answered with an error page";
}

}  // namespace

BrokerError undecodable_body(std::string_view op) {
  return broker_other("decode " + std::string(op) + ": error decoding response body");
}

Expected<std::string, BrokerError> classify_answer(
    const Expected<http::Response, http::HttpError>& exchange, const AnswerRules& rules) {
  if (!exchange) return unexpected(broker_unreachable(format_error_chain(exchange.error())));
  const http::Response& response = *exchange;
  const long status = response.status;
  if (rules.not_found_is_reset_unavailable && is_reset_unavailable_status(status)) {
    return unexpected(BrokerError{BrokerError::PasswordResetUnavailable{}});
  }
  if (rules.unauthorized_is_invalid_credentials && status == 401) {
    return unexpected(BrokerError{BrokerError::InvalidCredentials{}});
  }
  if (status >= 200 && status <= 299) {
    if (is_markup(response.body))
      return unexpected(broker_other(error_page_text(rules.op, status)));
    if (!response.body_error) return response.body;
    if (rules.unreadable_body_as_empty) return std::string();
    const auto& chain = response.body_error->chain;
    return unexpected(
        broker_other("decode " + std::string(rules.op) + ": " +
                     (chain.empty() ? std::string() : text::utf8_lossy(chain.front()))));
  }
  if (is_markup(response.body))
    return unexpected(broker_rejected(error_page_text(rules.op, status)));
  const std::string body = response.body_error ? std::string() : text::utf8_lossy(response.body);
  return unexpected(broker_rejected(std::string(rules.op) + " http " + std::to_string(status) +
                                    ": " +
                                    std::string(text::shorten_utf8(body, kStatusBodyLimit))));
}

}  // namespace hollesmirn::core::broker
