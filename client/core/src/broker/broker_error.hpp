/*
 * One struct carries every broker failure as a variant of seven alternatives, some holding a
 * detail text, a challenge or an admin URL. Callers test the alternative with is<T>() and read its
 * fields through get<T>(). The three inline helpers build the alternatives that carry only a
 * detail string, moving it in.
 */
#pragma once
// The error of every broker call, with its display texts kept in one place.

#include <string>
#include <variant>

namespace hollesmirn::core {

struct BrokerError {
  struct InvalidCredentials {};
  struct TwoFactorRequired {
    std::string challenge;
  };
  struct PrivilegedAdminPasskeyRequired {
    std::string admin_url;
    // Stays false unless the builder sets it.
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

  Kind kind;

  template <typename T>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<T>(kind);
  }
  template <typename T>
  [[nodiscard]] const T* get() const {
    // Gives null for any other alternative; the pointer refers into kind, so it lives only as long
    // as this error and its current alternative.
    return std::get_if<T>(&kind);
  }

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

}  // namespace hollesmirn::core
