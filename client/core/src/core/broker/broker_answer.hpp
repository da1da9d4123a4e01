#pragma once
// The one rule by which every broker answer is classified before its body is decoded.

#include <string>
#include <string_view>

#include "base/util/expected.hpp"
#include "core/broker/broker_error.hpp"
#include "core/http/http_client.hpp"

namespace hollesmirn::core::broker {

struct AnswerRules {
  std::string_view op;  // the operation's name in texts: "login", "refresh", ...
  bool unauthorized_is_invalid_credentials = true;
  bool not_found_is_reset_unavailable = false;  // 404, 405 and 501
  // Refresh: an unreadable body is handed on as empty, so decoding names the failure.
  bool unreadable_body_as_empty = false;
};

// The body text of a 2xx answer, or the error the answer amounts to. A body of markup (a
// proxy's or web server's page) is told as "{op} http {status}: the broker answered with an
// error page", whatever the status.
[[nodiscard]] Expected<std::string, BrokerError> classify_answer(
    const Expected<http::Response, http::HttpError>& exchange, const AnswerRules& rules);

// "decode {op}: error decoding response body"
[[nodiscard]] BrokerError undecodable_body(std::string_view op);

}  // namespace hollesmirn::core::broker
