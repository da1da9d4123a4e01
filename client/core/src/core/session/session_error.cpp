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
  return text;
}

}  // namespace hollesmirn::core::session
