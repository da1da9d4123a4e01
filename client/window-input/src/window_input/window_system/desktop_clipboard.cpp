#include "window_input/window_system/desktop_clipboard.hpp"

#include <SDL.h>

#include <chrono>
#include <string>

#include "base/log/log.hpp"
#include "base/text/ascii_case.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "window_input/window_system/x11_clipboard_targets.hpp"

namespace hollesmirn::window_input {
namespace {

constexpr std::string_view kClipboardTarget = "hollesmirn_window_input::clipboard";
// An owner that has just answered for its text answers for its targets at once.
constexpr std::chrono::milliseconds kTargetsTimeLimit{500};

// SDL's clipboard: the X11 CLIPBOARD selection, or on Wayland the data device of SDL's own
// display connection. Needs SDL's video subsystem.
class SdlClipboard final : public ClipboardStore {
 public:
  explicit SdlClipboard(bool x11) : x11_(x11) {}

  Expected<std::string, std::string> get_text() override {
    // One request only: an owner may answer a single time (xclip -loops 1). SDL gives an
    // empty text when the owner offers no text (copied files only) or there is no owner.
    char* raw = SDL_GetClipboardText();
    if (raw == nullptr) {
      return unexpected(std::string(SDL_GetError()));
    }
    std::string text(raw);
    SDL_free(raw);
    if (text.empty()) {
      return unexpected(std::string("the clipboard holds no text"));
    }
    return text;
  }

  Expected<void, std::string> set_text(std::string_view text) override {
    const std::string owned(text);
    if (SDL_SetClipboardText(owned.c_str()) != 0) {
      return unexpected(std::string(SDL_GetError()));
    }
    return {};
  }

  bool lists_copied_files() override {
    return x11_ && x11_clipboard_lists_any(kCopiedFileTargets, kTargetsTimeLimit);
  }

 private:
  bool x11_;
};

}  // namespace

bool looks_like_copied_file_list(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text::trim_unicode_whitespace(text.substr(0, end));
    if (text::equals_ignoring_ascii_case(line, "copy") ||
        text::equals_ignoring_ascii_case(line, "cut") || line.starts_with("file://")) {
      return true;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

Expected<std::unique_ptr<ClipboardStore>, std::string> open_window_system_clipboard() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return unexpected(std::string("the window system is not running"));
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver != nullptr ? driver : "";
  if (name != "x11" && name != "wayland") {
    return unexpected("no desktop clipboard with the " + std::string(name) + " video driver");
  }
  return std::unique_ptr<ClipboardStore>(std::make_unique<SdlClipboard>(name == "x11"));
}

DesktopClipboard::DesktopClipboard(std::unique_ptr<ClipboardStore> wayland_clipboard,
                                   std::unique_ptr<ClipboardStore> system_clipboard)
    : system_clipboard_(std::move(system_clipboard)),
      wayland_clipboard_(std::move(wayland_clipboard)) {}

std::optional<std::string> DesktopClipboard::get() {
  ClipboardStore* store = wayland_clipboard_ ? wayland_clipboard_.get() : system_clipboard_.get();
  if (store == nullptr) {
    return fallback_text_;
  }
  auto text = store->get_text();
  if (!text) {
    log::error(kClipboardTarget, "clipboard read failed", {{"error", text.error()}});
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
  fallback_text_ = std::string(text);
}

DesktopClipboard clipboard_new(DisplayKind display) {
  log::trace(kClipboardTarget, "initialising the system clipboard");
  std::unique_ptr<ClipboardStore> system;
  std::unique_ptr<ClipboardStore> wayland;
  auto opened = open_window_system_clipboard();
  if (!opened) {
    log::warn(kClipboardTarget, "system clipboard unavailable", {{"error", opened.error()}});
  }
  if (display == DisplayKind::Wayland) {
    log::trace(kClipboardTarget, "using the Wayland clipboard of the window's display");
    if (opened) {
      wayland = std::move(*opened);
    }
  } else {
    log::debug(kClipboardTarget, "no Wayland clipboard without a Wayland display");
    if (opened) {
      system = std::move(*opened);
    }
  }
  return DesktopClipboard(std::move(wayland), std::move(system));
}

}  // namespace hollesmirn::window_input
