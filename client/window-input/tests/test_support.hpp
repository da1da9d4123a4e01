/*
 * Each builder zero-initializes an SDL_Event and fills in only the type and the fields these tests
 * vary, so everything else, such as timestamps and window ids, stays zero. The results are plain
 * values that tests pass to the adapter's translate_window_event.
 */
#pragma once
// Synthetic SDL events, and an input adapter over a scripted clipboard, for the translation
// and clipboard tests.

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "support/scripted_clipboard.hpp"
#include "window_input/input/window_input_adapter.hpp"
#include "window_input/window_system/desktop_clipboard.hpp"

namespace hollesmirn::window_input::testing {

// The scripted clipboard starts with clipboard_text, which tests later read back through
// adapter.clipboard().
inline WindowInputAdapter make_adapter(std::optional<std::string> clipboard_text = std::nullopt) {
  return WindowInputAdapter(
      DesktopClipboard(nullptr, std::make_unique<ScriptedClipboard>(std::move(clipboard_text))));
}

// Type and state are set together, so a press is always SDL_KEYDOWN with SDL_PRESSED; mod defaults
// to no modifiers.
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
  // SDL_strlcpy truncates to the fixed text buffer and null-terminates it.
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

// kind is one of the SDL_WINDOWEVENT_ values, such as SDL_WINDOWEVENT_LEAVE.
inline SDL_Event window_event(std::uint8_t kind) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = kind;
  return event;
}

}  // namespace hollesmirn::window_input::testing
