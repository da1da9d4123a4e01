#pragma once
// The paste step: what a paste the user asked for (Ctrl+V, the Paste key) finds on the
// desktop clipboard. Key translation only reports the request; this read, an X11 round trip
// that may take a while, runs where the paste is acted on.

#include <optional>
#include <string>

#include "window_input/shared/clipboard.hpp"
#include "window_input/shared/frame_input.hpp"

namespace hollesmirn::window_input {

struct ClipboardPaste {
  // The clipboard's text with each CR LF made LF; empty when it holds none or cannot be read.
  std::string text;
  // Another program's list of copied files is on the clipboard (see holds_copied_files): the
  // files are to be pasted, not `text`, which is only their alias.
  bool copied_files = false;
};

[[nodiscard]] ClipboardPaste read_clipboard_paste(DesktopClipboard& clipboard);

// The paste a frame asked for (a paste event among its events), read once for the whole
// frame; none when it asked for none. Read before the frame holds anything other threads
// wait for: the owner of the clipboard may take its time to answer.
[[nodiscard]] std::optional<ClipboardPaste> read_frame_paste(const FrameInput& input,
                                                             DesktopClipboard& clipboard);

}  // namespace hollesmirn::window_input
