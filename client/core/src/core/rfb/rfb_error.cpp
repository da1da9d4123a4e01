/*
 * Prefixes the text according to its kind; UnsupportedEncoding shows its number instead, and a
 * kind outside the four falls back to the bare text.
 */
#include "core/rfb/rfb_error.hpp"

namespace hollesmirn::core::rfb {

std::string RfbError::display() const {
  switch (kind) {
    case Kind::Io:
      return "I/O: " + text;
    case Kind::Protocol:
      return "protocol: " + text;
    case Kind::ServerReason:
      return "server reason: " + text;
    case Kind::UnsupportedEncoding:
      return "unsupported encoding: " + std::to_string(encoding);
  }
  return text;
}

}  // namespace hollesmirn::core::rfb
