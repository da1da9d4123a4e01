#pragma once
// The core's log targets, all in one place: the names a log line is filed under.

#include <string_view>

namespace hollesmirn::core::util {

// Sign-in, the capability refresh and the runtime's failed tasks: the program's own target.
inline constexpr std::string_view kProgramLogTarget = "hollesmirn";
// The session core: the multiplexed connection, its side channels and its watch on silence.
inline constexpr std::string_view kSessionLogTarget = "hollesmirn_client_core";
// The RFB pump, the input writer and the session's start.
inline constexpr std::string_view kRfbLogTarget = "hollesmirn_client_core::rfb_session";

}  // namespace hollesmirn::core::util
