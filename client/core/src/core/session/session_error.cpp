/*
 * Builds a session error's display text, prefixing the error kind, and the start-up text, which
 * adds the multiplex prefix only when it is missing.
 */
#include "core/session/session_error.hpp"

namespace hollesmirn::core::session {

std::string SessionError::display() const {
  switch (kind) {
    case Kind::Io:
      return "I/O: " + text;
    case Kind::Multiplex:
      return "multiplex: " + text;
    case Kind::Protocol:
      return "protocol: " + text;
    case Kind::Auth:
      return "auth: " + text;
    case Kind::Dial:
      return text;
  }
  // Reached only for a kind value outside the enum's named ones.
  return text;
}

std::string SessionError::start_up_text() const {
  if (kind == Kind::Multiplex) return display();
  return "multiplex: " + display();
}

}  // namespace hollesmirn::core::session
