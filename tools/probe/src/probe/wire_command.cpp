// hollesmirn-probe wire decode TYPE < payload

#include <cstdio>
#include <string_view>
#include <vector>

#include "core/broker/broker_json.hpp"
#include "core/wire/clipboard_envelope.hpp"
#include "core/wire/control_msg.hpp"
#include "core/wire/file_msg.hpp"
#include "core/wire/printer_frame.hpp"
#include "probe/commands.hpp"
#include "probe/wire_decode.hpp"

namespace hollesmirn::probe {

namespace {

// One line per wire type.
constexpr WireType kWireTypes[] = {
    {"control",
     decode_and_reencode<&core::wire::decode_control_msg, &core::wire::encode_control_msg>},
    {"file", decode_and_reencode<&core::wire::decode_file_msg, &core::wire::encode_file_msg>},
    {"clipboard", decode_and_reencode<&core::wire::decode_clipboard_envelope,
                                      &core::wire::encode_clipboard_envelope>},
    {"printer",
     decode_and_reencode<&core::wire::decode_printer_frame, &core::wire::encode_printer_frame>},
    {"login-response", decode_and_reencode<&core::broker::decode_login_response,
                                           &core::broker::encode_login_response>},
    {"session-response", decode_and_reencode<&core::broker::decode_session_response,
                                             &core::broker::encode_session_response>},
    {"recommended-version",
     decode_and_reencode<&core::broker::decode_recommended_version_response,
                         &core::broker::encode_recommended_version_response>},
    {"password-reset-questions",
     decode_and_reencode<&core::broker::decode_password_reset_questions_response,
                         &core::broker::encode_password_reset_questions_response>},
    {"password-reset-verify",
     decode_and_reencode<&core::broker::decode_password_reset_verify_response,
                         &core::broker::encode_password_reset_verify_response>},
};

// Reads standard input in 64 KiB chunks until fread returns 0; empty input yields an empty
// payload, which is still handed to the decoder.
std::vector<std::uint8_t> read_stdin() {
  std::vector<std::uint8_t> data;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) data.insert(data.end(), buf, buf + n);
  return data;
}

// The type list is printed from kWireTypes, so it stays in step with the table; fwrite is used
// because a string_view need not be NUL-terminated.
int usage() {
  std::fputs("usage: hollesmirn-probe wire decode TYPE < payload\n  TYPE:", stderr);
  for (const auto& type : kWireTypes) {
    std::fputc(' ', stderr);
    std::fwrite(type.name.data(), 1, type.name.size(), stderr);
  }
  std::fputc('\n', stderr);
  return 2;
}

}  // namespace

// Needs exactly "decode TYPE"; standard input is read only after a type matches, so an unknown
// type prints usage without consuming input.
int run_wire(Args args) {
  if (args.size() != 2 || args[0] != "decode") return usage();
  for (const auto& type : kWireTypes) {
    if (type.name != args[1]) continue;
    const std::vector<std::uint8_t> payload = read_stdin();
    const WireDecodeResult result = type.decode(payload);
    std::fputs(result.ok ? "OK " : "ERR ", stdout);
    // fwrite writes the whole text, including any NUL byte at which fputs would stop.
    std::fwrite(result.text.data(), 1, result.text.size(), stdout);
    std::fputc('\n', stdout);
    // Exit 0 for a successful decode, 1 for a decode error, and 2 from usage.
    return result.ok ? 0 : 1;
  }
  return usage();
}

}  // namespace hollesmirn::probe
