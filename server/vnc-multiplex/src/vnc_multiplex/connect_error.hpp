#pragma once
// The failure of the multiplexer protocol layer. The frame codec produces only Io and Frame;
// an I/O failure is always Io, never Frame around MuxFrameError::Io.

#include <string>
#include <utility>
#include <variant>

#include "base/util/error_variant.hpp"
#include "vnc_multiplex/mux_frame.hpp"

namespace hollesmirn::vnc_multiplex {

struct ConnectError : ErrorVariant<ConnectError> {
  struct Io {
    IoFailure failure;
  };
  struct Frame {
    MuxFrameError error;
  };
  // This library sits below the JSON reader, so the decode error is held as its display text.
  struct ControlJson {
    std::string text;
  };
  struct Auth {
    std::string text;
  };
  struct Protocol {
    std::string text;
  };
  using Kind = std::variant<Io, Frame, ControlJson, Auth, Protocol>;

  explicit ConnectError(Kind case_held) : kind(std::move(case_held)) {}

  Kind kind;

  // "I/O: {}", "frame: {}", "control JSON: {}", "auth: {}", "protocol: {}".
  [[nodiscard]] std::string display() const;
};

[[nodiscard]] inline ConnectError connect_io_error(IoFailure failure) {
  return ConnectError{ConnectError::Io{std::move(failure)}};
}
[[nodiscard]] inline ConnectError connect_frame_error(MuxFrameError error) {
  return ConnectError{ConnectError::Frame{std::move(error)}};
}

}  // namespace hollesmirn::vnc_multiplex
