#pragma once
// The end screen after a session or a sign-in attempt has ended.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "native/ui/kit/screen_frame.hpp"

namespace hollesmirn::native::ui {

inline constexpr std::string_view kUserDisconnectReason = "user disconnect";
inline constexpr std::string_view kSessionEndedReason = "Your workspace session has ended.";

// True for the user's own disconnect and the watchdog's end of session (byte for byte).
[[nodiscard]] bool is_normal_end(std::string_view reason);

// Lines of unfinished transfers shown; the rest are counted.
inline constexpr std::size_t kShownUnfinishedTransfers = 8;

// Shows the reason as the phase keeps it (SignedOut::because made it one line), the transfers
// the session left unfinished, and "Back to login", which may write Login (with the default
// broker address) into `next`.
void draw_signed_out_screen(std::string_view reason,
                            std::span<const std::string> unfinished_transfers, NextPhase& next);

}  // namespace hollesmirn::native::ui
