#pragma once
// Synthetic SDL events and a scripted clipboard for the translation and clipboard tests.

#include <SDL.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_input/input/window_input_adapter.hpp"
#include "window_input/window_system/desktop_clipboard.hpp"
#include "window_input/window_system/window_clipboard_relay.hpp"

namespace hollesmirn::window_input::testing {

class ScriptedClipboard final : public ClipboardStore {
 public:
  explicit ScriptedClipboard(std::optional<std::string> text) : text_(std::move(text)) {}
  Expected<std::string, std::string> get_text() override {
    ++reads;
    if (!text_) {
      return unexpected(std::string("the clipboard holds no text"));
    }
    return *text_;
  }
  Expected<void, std::string> set_text(std::string_view text) override {
    text_ = std::string(text);
    return {};
  }
  bool lists_copied_files() override { return lists_files; }
  int reads = 0;
  bool lists_files = false;  // what the owner's targets say

 private:
  std::optional<std::string> text_;
};

// Runs `ask` on another thread while this one serves `relay` from `store`, as the frame
// loop does, and gives what `ask` returned.
template <typename Ask>
auto ask_while_serving(WindowClipboardRelay& relay, ClipboardStore& store, Ask ask) {
  auto asked = std::async(std::launch::async, ask);
  while (asked.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    relay.serve(store);
  }
  return asked.get();
}

inline WindowInputAdapter make_adapter(std::optional<std::string> clipboard_text = std::nullopt) {
  return WindowInputAdapter(
      DesktopClipboard(nullptr, std::make_unique<ScriptedClipboard>(std::move(clipboard_text))));
}

inline SDL_Event key_event(bool pressed, SDL_Keycode sym, SDL_Scancode scancode,
                           std::uint16_t mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = mod;
  return event;
}

inline SDL_Event text_event(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
  return event;
}

inline SDL_Event motion_event(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  return event;
}

inline SDL_Event button_event(bool pressed, std::uint8_t button) {
  SDL_Event event{};
  event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = button;
  event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

inline SDL_Event window_event(std::uint8_t kind) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = kind;
  return event;
}

}  // namespace hollesmirn::window_input::testing
