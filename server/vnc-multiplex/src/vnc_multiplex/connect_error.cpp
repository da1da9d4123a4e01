/*
 * Renders a ConnectError as one line by visiting whichever case it holds and putting that case's
 * label in front of its text.
 */
#include "vnc_multiplex/connect_error.hpp"

namespace hollesmirn::vnc_multiplex {
namespace {

struct DisplayText {
  std::string operator()(const ConnectError::Io& e) const { return "I/O: " + e.failure.text; }
  std::string operator()(const ConnectError::Frame& e) const {
    // The frame error's own text is nested, so this case reads "frame: payload too large: ...".
    return "frame: " + e.error.display();
  }
  std::string operator()(const ConnectError::ControlJson& e) const {
    return "control JSON: " + e.text;
  }
  std::string operator()(const ConnectError::Auth& e) const { return "auth: " + e.text; }
  std::string operator()(const ConnectError::Protocol& e) const { return "protocol: " + e.text; }
};

}  // namespace

std::string ConnectError::display() const { return std::visit(DisplayText{}, kind); }

}  // namespace hollesmirn::vnc_multiplex
