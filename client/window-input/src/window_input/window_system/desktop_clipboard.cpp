#include "window_input/window_system/desktop_clipboard.hpp"

#include <SDL.h>

#include <chrono>
#include <string>

#include "base/log/log.hpp"
#include "window_input/shared/log_targets.hpp"
#include "window_input/window_system/x11_clipboard_targets.hpp"

namespace hollesmirn::window_input {
namespace {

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
      return unexpected(std::string(kClipboardHoldsNoText));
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
