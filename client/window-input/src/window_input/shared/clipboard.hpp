#pragma once
// The toolkit's clipboard: plain text only. Reads and writes go to the Wayland clipboard of
// the window's own display when there is one, else to the system clipboard, else to a text
// kept in the process. Failures are logged, never returned.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"

namespace hollesmirn::window_input {

// A store's read error when the clipboard holds no text (only copied files, or no owner): a
// normal state, logged below WARN.
inline constexpr std::string_view kClipboardHoldsNoText = "the clipboard holds no text";

// One desktop clipboard store.
class ClipboardStore {
 public:
  virtual ~ClipboardStore() = default;
  // The clipboard's text; an error text when it holds none or cannot be read.
  [[nodiscard]] virtual Expected<std::string, std::string> get_text() = 0;
  [[nodiscard]] virtual Expected<void, std::string> set_text(std::string_view text) = 0;
  // Whether the clipboard's owner lists a copied-file target; false where the window system
  // does not tell.
  [[nodiscard]] virtual bool lists_copied_files() { return false; }
};

// The targets of a list of copied files, as file managers offer them.
inline constexpr std::array<std::string_view, 2> kCopiedFileTargets = {
    "x-special/gnome-copied-files", "text/uri-list"};

// Text that reads like a list of copied files: a line "copy" or "cut" (either case) or a line
// beginning with "file://", lines trimmed.
[[nodiscard]] bool looks_like_copied_file_list(std::string_view text);

class DesktopClipboard {
 public:
  // Either store may be null.
  DesktopClipboard(std::unique_ptr<ClipboardStore> wayland_clipboard,
                   std::unique_ptr<ClipboardStore> system_clipboard);

  [[nodiscard]] std::optional<std::string> get();
  void set(std::string_view text);
  // Whether the clipboard whose text `get` gave as `text` holds another program's list of
  // copied files, to be pasted as files rather than as that text: only when the text reads
  // like one, is not what this clipboard wrote itself, and the owner lists a copied-file
  // target.
  [[nodiscard]] bool holds_copied_files(std::string_view text);

  [[nodiscard]] bool has_wayland_clipboard() const { return wayland_clipboard_ != nullptr; }
  // The Wayland store, for the UI thread's own use; null without one.
  [[nodiscard]] ClipboardStore* wayland_store() { return wayland_clipboard_.get(); }
  [[nodiscard]] bool has_system_clipboard() const { return system_clipboard_ != nullptr; }

 private:
  std::unique_ptr<ClipboardStore> system_clipboard_;
  std::unique_ptr<ClipboardStore> wayland_clipboard_;
  std::string fallback_text_;
  std::optional<std::string> last_set_text_;
};

}  // namespace hollesmirn::window_input
