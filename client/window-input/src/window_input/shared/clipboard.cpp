/*
 * Sends clipboard reads and writes to the Wayland store if there is one, else to the system store,
 * else to a string kept in the object, and logs failures. It also judges from a text's lines
 * whether it looks like a copied-file list, and only then asks the store's owner.
 */
#include "window_input/shared/clipboard.hpp"

#include "base/log/log.hpp"
#include "base/text/ascii_case.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "window_input/shared/log_targets.hpp"

namespace hollesmirn::window_input {

bool looks_like_copied_file_list(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text::trim_unicode_whitespace(text.substr(0, end));
    if (text::equals_ignoring_ascii_case(line, "copy") ||
        text::equals_ignoring_ascii_case(line, "cut") || line.starts_with("file://")) {
      return true;
    }
    // npos means the line just checked was the last.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

DesktopClipboard::DesktopClipboard(std::unique_ptr<ClipboardStore> wayland_clipboard,
                                   std::unique_ptr<ClipboardStore> system_clipboard)
    : system_clipboard_(std::move(system_clipboard)),
      wayland_clipboard_(std::move(wayland_clipboard)) {}

std::optional<std::string> DesktopClipboard::get() {
  ClipboardStore* store = wayland_clipboard_ ? wayland_clipboard_.get() : system_clipboard_.get();
  if (store == nullptr) {
    // With no store, returns the text last given to set, or an empty string before any.
    return fallback_text_;
  }
  auto text = store->get_text();
  if (!text) {
    // Both cases return nullopt; only the level of the log line differs.
    if (text.error() == kClipboardHoldsNoText) {
      log::debug(kClipboardTarget, "clipboard holds no text");
    } else {
      log::error(kClipboardTarget, "clipboard read failed", {{"error", text.error()}});
    }
    return std::nullopt;
  }
  return std::move(*text);
}

bool DesktopClipboard::holds_copied_files(std::string_view text) {
  // Only a text that reads like a file list is worth asking the owner about; its own text is
  // no file list, and asking itself would wait for the thread that asks.
  if (!looks_like_copied_file_list(text) || text == last_set_text_) return false;
  ClipboardStore* store = wayland_clipboard_ ? wayland_clipboard_.get() : system_clipboard_.get();
  return store != nullptr && store->lists_copied_files();
}

void DesktopClipboard::set(std::string_view text) {
  // Recorded before writing, whichever store takes the text and whether or not the write succeeds.
  last_set_text_ = std::string(text);
  if (wayland_clipboard_) {
    // The Wayland store reports nothing back.
    (void)wayland_clipboard_->set_text(text);
    return;
  }
  if (system_clipboard_) {
    if (auto result = system_clipboard_->set_text(text); !result) {
      log::error(kClipboardTarget, "clipboard write failed", {{"error", result.error()}});
    }
    return;
  }
  // Used only when neither store exists.
  fallback_text_ = std::string(text);
}

}  // namespace hollesmirn::window_input
