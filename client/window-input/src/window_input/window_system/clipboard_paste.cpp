/*
 * Reads the desktop clipboard for a paste. read_frame_paste looks for a paste event in the frame
 * and only then calls read_clipboard_paste, which fetches the text once, asks whether it is a
 * copied-file list and turns each CR LF into LF.
 */
#include "window_input/window_system/clipboard_paste.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

namespace hollesmirn::window_input {
namespace {

// A CR is dropped only when an LF follows it: "a\r\nb" becomes "a\nb", while a lone "\r" stays.
std::string normalise_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

ClipboardPaste read_clipboard_paste(DesktopClipboard& clipboard) {
  const std::optional<std::string> text = clipboard.get();
  // A clipboard with no text gives empty text and copied_files false.
  if (!text) return {};
  // Asked with the text as read: what this clipboard wrote itself is no file list.
  const bool copied_files = clipboard.holds_copied_files(*text);
  return ClipboardPaste{normalise_line_ends(*text), copied_files};
}

std::optional<ClipboardPaste> read_frame_paste(const FrameInput& input,
                                               DesktopClipboard& clipboard) {
  // Several paste events in one frame still lead to a single clipboard read.
  const bool asked = std::any_of(input.events.begin(), input.events.end(), [](const auto& event) {
    return std::holds_alternative<PasteEvent>(event);
  });
  if (!asked) return std::nullopt;
  return read_clipboard_paste(clipboard);
}

}  // namespace hollesmirn::window_input
