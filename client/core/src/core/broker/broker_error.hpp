#pragma once
// The error of every broker call, with its display texts kept in one place.

#include <string>
#include <utility>
#include <variant>

#include "base/util/error_variant.hpp"

namespace hollesmirn::core::broker {

struct BrokerError : ErrorVariant<BrokerError> {
  struct InvalidCredentials {};
  struct TwoFactorRequired {
    std::string challenge;
  };
  struct PrivilegedAdminPasskeyRequired {
    std::string admin_url;
    bool registered = false;
  };
  struct PasswordResetUnavailable {};
  struct Unreachable {
    std::string detail;
  };
  struct Rejected {
    std::string detail;
  };
  struct Other {
    std::string detail;
  };
  using Kind = std::variant<InvalidCredentials, TwoFactorRequired, PrivilegedAdminPasskeyRequired,
                            PasswordResetUnavailable, Unreachable, Rejected, Other>;

  explicit BrokerError(Kind case_held) : kind(std::move(case_held)) {}

  Kind kind;

  // What callers put into their messages: "broker unreachable: {}" and so on.
  [[nodiscard]] std::string display() const;
};

[[nodiscard]] inline BrokerError broker_unreachable(std::string detail) {
  return BrokerError{BrokerError::Unreachable{std::move(detail)}};
}
[[nodiscard]] inline BrokerError broker_rejected(std::string detail) {
  return BrokerError{BrokerError::Rejected{std::move(detail)}};
}
[[nodiscard]] inline BrokerError broker_other(std::string detail) {
  return BrokerError{BrokerError::Other{std::move(detail)}};
}

}  // namespace hollesmirn::core::broker
