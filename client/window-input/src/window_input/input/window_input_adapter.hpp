#pragma once
// WindowInputAdapter: collects one window's SDL events into the pending FrameInput and hands
// it over at the start of each frame. Translation depends only on the event, the adapter's
// state and the WindowContext the runner passes in, so it can be driven by synthetic events.

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "window_input/shared/clipboard.hpp"
#include "window_input/shared/frame_input.hpp"
#include "window_input/shared/platform_output.hpp"

namespace hollesmirn::window_input {

// What the window says at the moment an event is translated.
struct WindowContext {
  // Physical pixels per point.
  float scale_factor = 1.0F;
  // SDL window coordinates per point: 1 where the window system scales the window itself
  // (SDL's coordinates are then points), the desktop's scale on X11.
  float coordinates_per_point = 1.0F;
  // The window's size in points (for touch positions).
  Vec2 window_size;
  // The layout's right Alt is AltGraph: it is then not reported as Alt.
  bool right_alt_is_altgr = false;
};

struct TranslationResult {
  bool repaint = false;
  friend bool operator==(const TranslationResult&, const TranslationResult&) = default;
};

class WindowInputAdapter {
 public:
  explicit WindowInputAdapter(DesktopClipboard clipboard);

  TranslationResult translate_window_event(const SDL_Event& event, const WindowContext& window);

  // Drag-over notices the window system reports outside SDL's own events.
  void file_hovered(std::string path);
  void file_hover_cancelled();

  void translate_cursor_moved(Vec2 position);
  void translate_mouse_button(bool pressed, std::uint8_t sdl_button);

  // Stamps and hands over the frame's input. `inner_size` is the window's drawable size in
  // physical pixels (0 x 0 while minimised).
  [[nodiscard]] FrameInput take_frame_input(Vec2 inner_size, const WindowContext& window);

  // Pending input, for the key translation and tests.
  FrameInput& pending() { return frame_input_; }
  DesktopClipboard& clipboard() { return clipboard_; }
  const std::optional<Vec2>& pointer_pos() const { return pointer_pos_; }

  // Platform-output bookkeeping (what was last given to the window).
  std::optional<CursorShape> current_cursor;
  bool ime_allowed = false;
  std::optional<Rect> last_ime_area;

 private:
  void translate_touch(const SDL_TouchFingerEvent& finger, const WindowContext& window);
  void set_modifiers_from(std::uint16_t sdl_mod, bool right_alt_is_altgr);

  FrameInput frame_input_;
  std::optional<Vec2> pointer_pos_;
  DesktopClipboard clipboard_;
  std::optional<std::int64_t> touch_pointer_id_;
};

}  // namespace hollesmirn::window_input
