#pragma once
// The failure of the multiplexer connect (and the declared failure of the session core),
// with its display texts kept in session_error.cpp.

#include <string>

namespace hollesmirn::core::session {

struct SessionError {
  enum class Kind { Io, Multiplex, Protocol, Auth, Dial };

  Kind kind = Kind::Io;
  std::string text;   // Dial: the message ("dial multiplex {}")
  std::string cause;  // Dial only: the underlying I/O failure, held but not displayed

  [[nodiscard]] static SessionError io(std::string text) { return {Kind::Io, std::move(text), {}}; }
  // Takes a ConnectError's display text.
  [[nodiscard]] static SessionError multiplex(std::string text) {
    return {Kind::Multiplex, std::move(text), {}};
  }
  [[nodiscard]] static SessionError protocol(std::string text) {
    return {Kind::Protocol, std::move(text), {}};
  }
  [[nodiscard]] static SessionError auth(std::string text) {
    return {Kind::Auth, std::move(text), {}};
  }
  [[nodiscard]] static SessionError dial(std::string message, std::string cause) {
    return {Kind::Dial, std::move(message), std::move(cause)};
  }

  // "I/O: {}", "multiplex: {}", "protocol: {}", "auth: {}", or a Dial's message alone.
  [[nodiscard]] std::string display() const;
  // What a session start-up shows for a failed connect: "multiplex: " and the display text,
  // the word said once for the Multiplex kind, whose display text already begins with it.
  [[nodiscard]] std::string start_up_text() const;

  bool operator==(const SessionError&) const = default;
};

}  // namespace hollesmirn::core::session
