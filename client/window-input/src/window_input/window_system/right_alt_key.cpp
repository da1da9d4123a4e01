/*
 * Decides whether the right Alt key is AltGraph by looking at the first-level keysym its key has
 * in the window system's layout. On X11 the X11 helper is asked. On Wayland the compositor's
 * keymap text is fetched, then compiled here with xkbcommon. Any failure along the way gives
 * false, so the key stays a plain Alt. right_alt_is_altgr picks the route from the display kind
 * and logs the answer.
 */
#include "window_input/window_system/right_alt_key.hpp"

#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "base/log/log.hpp"
#include "window_input/shared/log_targets.hpp"
#include "window_input/window_system/display_kind.hpp"
#include "window_input/window_system/wayland_keymap.hpp"
#include "window_input/window_system/x11_window_system.hpp"

namespace hollesmirn::window_input {
namespace {

// The deleters release the context and the keymap on every return path, the early ones included.
struct ContextUnref {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapUnref {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// When the keymap text cannot be read, right Alt is a plain Alt; a text that does not compile
// gives the same answer further on.
bool wayland_right_alt_is_altgr(SDL_Window* window) {
  const std::optional<std::string> keymap = wayland_keymap_text(window);
  if (!keymap) {
    log::warn(kLogTarget, "kbd: the compositor's keymap could not be read; right Alt is Alt");
    return false;
  }
  return keymap_right_alt_is_altgr(*keymap);
}

}  // namespace

bool is_altgr_keysym(std::uint32_t keysym) {
  return keysym == XKB_KEY_ISO_Level3_Shift || keysym == XKB_KEY_Mode_switch;
}

bool keymap_right_alt_is_altgr(std::string_view keymap_text) {
  // A whole keymap text includes nothing, so no include paths or environment are read.
  constexpr auto kNothingRead = static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                               XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  const std::unique_ptr<xkb_context, ContextUnref> context(xkb_context_new(kNothingRead));
  // A context that cannot be made counts as "not AltGraph" rather than as an error.
  if (!context) return false;
  // xkbcommon would print its own lines among the log's.
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  const std::unique_ptr<xkb_keymap, KeymapUnref> keymap(
      xkb_keymap_new_from_buffer(context.get(), keymap_text.data(), keymap_text.size(),
                                 XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return false;
  const xkb_keysym_t* keysyms = nullptr;
  // Layout 0, level 0: the keysym the key gives with no modifier held. `keysyms` points into the
  // keymap, and the return expression reads it before the keymap is released.
  const int count =
      xkb_keymap_key_get_syms_by_level(keymap.get(), kRightAltKeycode, 0, 0, &keysyms);
  // A count of 0, as for a keymap without the key, gives false. Only the first keysym at that
  // level is checked.
  return count > 0 && is_altgr_keysym(keysyms[0]);
}

bool right_alt_is_altgr(SDL_Window* window) {
  bool altgr = false;
  switch (current_display_kind()) {
    case DisplayKind::X11:
      altgr = x11_right_alt_is_altgr(window);
      break;
    case DisplayKind::Wayland:
      altgr = wayland_right_alt_is_altgr(window);
      break;
    // Without a window system there is nothing to ask, so the key stays Alt.
    case DisplayKind::None:
      break;
  }
  log::info(kLogTarget, "kbd: right Alt read from the layout", {{"altgr", altgr}});
  return altgr;
}

}  // namespace hollesmirn::window_input
