/*
 * Checks a web address before it is handed on: scheme http or https in any letter case, a host
 * right after the scheme, no space or control byte anywhere, and a host of plain ASCII.
 * open_web_address_and_report returns the first failed check, then a refusal when there is no
 * opener, else the opener's own result. `ended` is handed to the opener for the later outcome.
 * open_web_address passes an `ended` that only logs failures.
 */
#include "window_input/window_system/web_address.hpp"

#include <utility>

#include "base/log/log.hpp"
#include "base/text/ascii_case.hpp"
#include "base/text/web_address_host.hpp"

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
    // Bytes up to 0x20 include the space. Bytes from 0x80 up pass here and are judged by the host
    // check below.
    if (byte <= 0x20 || byte == 0x7F) {
      return unexpected(std::string("address contains spaces or control characters"));
    }
  }
  // A browser maps a host in other characters (full-width, a soft hyphen) to another first.
  if (!text::is_plain_ascii_host(text::web_address_host(url))) {
    return unexpected(std::string("address host is not plain ASCII"));
  }
  return {};
}

Expected<void, std::string> open_web_address_and_report(const AddressOpener& opener,
                                                        std::string_view url,
                                                        AddressOpenerEnded ended) {
  if (auto valid = validate_web_address(url); !valid) {
    return valid;
  }
  if (!opener) {
    return unexpected(std::string("no opener for web addresses"));
  }
  // The address is copied into a string for the opener, and `ended` is moved into it.
  return opener(std::string(url), std::move(ended));
}

Expected<void, std::string> open_web_address(const AddressOpener& opener, std::string_view url) {
  return open_web_address_and_report(opener, url, [](const Expected<void, std::string>& outcome) {
    // A successful outcome is not logged.
    if (!outcome)
      log::warn("hollesmirn", "web address opener failed", {{"error", outcome.error()}});
  });
}

}  // namespace hollesmirn::window_input
