/*
 * Builds a BrokerError's display text by visiting its kind with one overload per alternative. The
 * alternatives without a detail give a fixed phrase, and the others prefix their detail. The
 * challenge, the admin address and the registered flag never appear in the text.
 */
#include "core/broker/broker_error.hpp"

namespace hollesmirn::core::broker {
namespace {

// Adding an alternative to BrokerError::Kind without a matching overload here makes std::visit
// fail to compile.
struct DisplayText {
  std::string operator()(const BrokerError::InvalidCredentials&) const {
    return "invalid credentials";
  }
  std::string operator()(const BrokerError::TwoFactorRequired&) const {
    return "two-factor required";
  }
  std::string operator()(const BrokerError::PrivilegedAdminPasskeyRequired&) const {
    return "privileged admin passkey required";
  }
  std::string operator()(const BrokerError::PasswordResetUnavailable&) const {
    return "password reset is not available";
  }
  std::string operator()(const BrokerError::Unreachable& e) const {
    return "broker unreachable: " + e.detail;
  }
  std::string operator()(const BrokerError::Rejected& e) const {
    return "broker rejected request: " + e.detail;
  }
  std::string operator()(const BrokerError::Other& e) const { return "broker error: " + e.detail; }
};

}  // namespace

std::string BrokerError::display() const { return std::visit(DisplayText{}, kind); }

}  // namespace hollesmirn::core::broker
