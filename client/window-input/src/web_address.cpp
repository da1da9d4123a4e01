/*
 * Checks that an address is an absolute http or https address, then opens it by spawning xdg-open
 * with the address as its single argument and reaping the child on a detached thread.
 */
#include "web_address.hpp"

#include <thread>

#include "platform/process.hpp"
#include "text/ascii_case.hpp"

namespace hollesmirn::window_input {

Expected<void, std::string> validate_web_address(std::string_view url) {
  std::size_t rest = 0;
  if (text::starts_with_ignoring_ascii_case(url, "https://")) {
    rest = 8;
  } else if (text::starts_with_ignoring_ascii_case(url, "http://")) {
    rest = 7;
  } else {
    return unexpected(std::string("only http and https addresses are opened"));
  }
  if (rest >= url.size() || url[rest] == '/') {
    return unexpected(std::string("address has no host"));
  }
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // Every byte of the address is checked, the scheme included; bytes above 0x7F pass, so UTF-8
    // text is allowed.
    if (byte <= 0x20 || byte == 0x7F) {
      return unexpected(std::string("address contains spaces or control characters"));
    }
  }
  return {};
}

Expected<void, std::string> open_web_address(std::string_view url) {
  if (auto valid = validate_web_address(url); !valid) {
    return valid;
  }
  platform::ProcessSpec command;
  command.arguments = {"xdg-open", std::string(url)};
  command.standard_output = platform::OutputMode::Discard;
  command.standard_error = platform::OutputMode::Discard;
  auto child = platform::ChildProcess::spawn(command, platform::InputMode::Null);
  if (!child) {
    return unexpected("xdg-open: " + child.error().message());
  }
  // The opener may stay until the browser it started exits, so it gets no time limit and is
  // not killed; a background thread only reaps it.
  std::thread([opener = std::move(*child)]() mutable { (void)opener.wait(); }).detach();
  return {};
}

}  // namespace hollesmirn::window_input
