#pragma once
// The program's log targets, all in one place: the names a log line is filed under.

#include <string_view>

#include "core/util/log_targets.hpp"

namespace hollesmirn::native {

// Sign-in screens, the session's start and watch, the clipboard, the keyboard, local printers.
inline constexpr std::string_view kProgramLogTarget = core::util::kProgramLogTarget;
// The fallback font search and the font atlas refills.
inline constexpr std::string_view kFontsLogTarget = "hollesmirn::fonts";
// The print dialog's answer to a print job.
inline constexpr std::string_view kPrintLogTarget = "hollesmirn::print_unix";
// Every audio playback event.
inline constexpr std::string_view kAudioLogTarget = "hollesmirn::audio_playback";
// The file channel: uploads, downloads and their checks.
inline constexpr std::string_view kFileTransferLogTarget = "hollesmirn::file_xfer";
// The local print system's backend.
inline constexpr std::string_view kPrinterBackendLogTarget =
    "hollesmirn_client_core::printer::backend";

}  // namespace hollesmirn::native
