/*
 * Gathers one window's SDL events into a pending FrameInput. translate_window_event dispatches on
 * the event type, and each branch reports whether a repaint is wanted. Key events refresh the
 * modifiers before key translation, and SDL's touch-emulated mouse events are dropped because
 * translate_touch drives the pointer from one tracked finger. pointer_pos_ records the last known
 * pointer position and gates button events. take_frame_input stamps the screen rect, hands over a
 * copy, and clears only the per-frame lists, so modifiers, focus, held buttons, pointer position
 * and hovered files carry into the next frame.
 */
#include "window_input/input/window_input_adapter.hpp"

// Sections: results and devices; modifiers, pointer and files; touch; one window event;
// the frame.

#include <cmath>
#include <cstring>

#include "window_input/input/key_translation.hpp"

namespace hollesmirn::window_input {
namespace {

// ---- results and devices ------------------------------------------------------------------------

constexpr TranslationResult kRepaint{true};
// Returned for events that change no input, such as unhandled types and touch-emulated mouse
// events.
constexpr TranslationResult kNothing{false};

// A stable 64-bit hash (FNV-1a) of the window system's touch device id.
std::uint64_t hash_device_id(SDL_TouchID device) {
  // FNV-1a offset basis and prime: each byte is XORed in, then the hash is multiplied. The bytes
  // are taken in memory order, so one device gives the same id on every event.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  unsigned char bytes[sizeof(device)];
  std::memcpy(bytes, &device, sizeof(device));
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Any other button number yields nullopt, and translate_mouse_button then ignores the event.
std::optional<PointerButton> map_button(std::uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return PointerButton::Primary;
    case SDL_BUTTON_RIGHT:
      return PointerButton::Secondary;
    case SDL_BUTTON_MIDDLE:
      return PointerButton::Middle;
    case SDL_BUTTON_X1:
      return PointerButton::Extra1;
    case SDL_BUTTON_X2:
      return PointerButton::Extra2;
    default:
      return std::nullopt;
  }
}

}  // namespace

// ---- modifiers, pointer and files ---------------------------------------------------------------

WindowInputAdapter::WindowInputAdapter(DesktopClipboard clipboard)
    : clipboard_(std::move(clipboard)) {}

void WindowInputAdapter::set_modifiers_from(std::uint16_t sdl_mod, bool right_alt_is_altgr) {
  Modifiers& modifiers = frame_input_.modifiers;
  // AltGraph types characters; it is not the Alt of shortcuts.
  modifiers.alt = (sdl_mod & KMOD_LALT) != 0 || (!right_alt_is_altgr && (sdl_mod & KMOD_RALT) != 0);
  // KMOD_CTRL and KMOD_SHIFT each cover both the left and right keys.
  modifiers.ctrl = (sdl_mod & KMOD_CTRL) != 0;
  modifiers.shift = (sdl_mod & KMOD_SHIFT) != 0;
  // Command mirrors Control, so toolkit command shortcuts are Control shortcuts here. Modifiers
  // are refreshed only on key events, and pointer and wheel events reuse the last state.
  modifiers.command = modifiers.ctrl;
}

void WindowInputAdapter::translate_cursor_moved(Vec2 position) {
  // The adapter's own copy is what later button events use as their position.
  pointer_pos_ = position;
  frame_input_.pointer_position = position;
  frame_input_.events.emplace_back(PointerMovedEvent{position});
}

void WindowInputAdapter::translate_mouse_button(bool pressed, std::uint8_t sdl_button) {
  // Without a known position the press is dropped. This covers a click before any motion, or after
  // the pointer has left the window.
  if (!pointer_pos_) {
    return;
  }
  const std::optional<PointerButton> button = map_button(sdl_button);
  if (!button) {
    return;
  }
  // Indexed by the PointerButton's numeric value, and the flag persists across frames until the
  // matching release arrives.
  frame_input_.buttons_down[static_cast<std::size_t>(*button)] = pressed;
  frame_input_.events.emplace_back(
      PointerButtonEvent{*pointer_pos_, *button, pressed, frame_input_.modifiers});
}

void WindowInputAdapter::file_hovered(std::string path) {
  // Hovered files accumulate until a cancel or a drop clears them.
  frame_input_.hovered_files.push_back(HoveredFile{std::move(path), {}});
}

void WindowInputAdapter::file_hover_cancelled() { frame_input_.hovered_files.clear(); }

// ---- touch --------------------------------------------------------------------------------------

void WindowInputAdapter::translate_touch(const SDL_TouchFingerEvent& finger,
                                         const WindowContext& window) {
  // FINGERMOTION keeps Move. Only down and up change the phase.
  TouchPhase phase = TouchPhase::Move;
  if (finger.type == SDL_FINGERDOWN) {
    phase = TouchPhase::Start;
  } else if (finger.type == SDL_FINGERUP) {
    phase = TouchPhase::End;
  }
  // SDL gives positions normalised to the window.
  const Vec2 position{finger.x * window.window_size.x, finger.y * window.window_size.y};
  std::optional<float> force;
  // A pressure of zero is reported as no force at all.
  if (finger.pressure > 0.0F) {
    force = finger.pressure;
  }
  // Every finger gets its TouchEvent, before any filtering for the emulated pointer.
  frame_input_.events.emplace_back(TouchEvent{hash_device_id(finger.touchId),
                                              static_cast<std::uint64_t>(finger.fingerId), phase,
                                              position, force});

  // Only one finger drives the emulated pointer: the first one that goes down while none is
  // tracked. Other fingers stop here once their TouchEvent has been recorded.
  if (touch_pointer_id_ && *touch_pointer_id_ != finger.fingerId) {
    return;
  }
  switch (phase) {
    case TouchPhase::Start:
      touch_pointer_id_ = finger.fingerId;
      // The position must be set before the press, because translate_mouse_button drops presses
      // while pointer_pos_ is empty.
      translate_cursor_moved(position);
      translate_mouse_button(true, SDL_BUTTON_LEFT);
      break;
    case TouchPhase::Move:
      translate_cursor_moved(position);
      break;
    case TouchPhase::End:
      touch_pointer_id_.reset();
      // The release comes before the position is cleared, since the release also needs
      // pointer_pos_.
      translate_mouse_button(false, SDL_BUTTON_LEFT);
      pointer_pos_.reset();
      frame_input_.pointer_position.reset();
      frame_input_.events.emplace_back(PointerGoneEvent{});
      break;
    case TouchPhase::Cancel:
      touch_pointer_id_.reset();
      pointer_pos_.reset();
      frame_input_.pointer_position.reset();
      frame_input_.events.emplace_back(PointerGoneEvent{});
      break;
  }
}

// ---- one window event ---------------------------------------------------------------------------

TranslationResult WindowInputAdapter::translate_window_event(const SDL_Event& event,
                                                             const WindowContext& window) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          const bool focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          // Focus is stored in the frame and persists until the next focus change.
          frame_input_.focused = focused;
          frame_input_.events.emplace_back(WindowFocusedEvent{focused});
          return kRepaint;
        }
        case SDL_WINDOWEVENT_LEAVE:
          pointer_pos_.reset();
          frame_input_.pointer_position.reset();
          frame_input_.events.emplace_back(PointerGoneEvent{});
          return kRepaint;
        default:
          // Resized, moved, shown, exposed, entered, close requested ...
          return kRepaint;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Modifiers go first because translate_key_event decides from the adapter's current
      // modifiers alone.
      set_modifiers_from(event.key.keysym.mod, window.right_alt_is_altgr);
      translate_key_event(*this, event.key, window.right_alt_is_altgr);
      return kRepaint;
    case SDL_TEXTINPUT:
      translate_text_input(*this, event.text.text);
      return kRepaint;
    case SDL_TEXTEDITING:
      // Input-method pre-edit produces no input.
      return kRepaint;
    case SDL_MOUSEMOTION:
      // SDL also synthesises mouse events from touches. They are dropped because translate_touch
      // already moves and presses the pointer, and keeping them would double every tap.
      if (event.motion.which == SDL_TOUCH_MOUSEID) {
        return kNothing;
      }
      // Converts window coordinates to points. With coordinates_per_point 2, motion at (200, 100)
      // becomes (100, 50).
      translate_cursor_moved(
          Vec2{static_cast<float>(event.motion.x) / window.coordinates_per_point,
               static_cast<float>(event.motion.y) / window.coordinates_per_point});
      return kRepaint;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID) {
        return kNothing;
      }
      translate_mouse_button(event.type == SDL_MOUSEBUTTONDOWN, event.button.button);
      return kRepaint;
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) {
        return kNothing;
      }
      // SDL reports notches (lines); a flipped wheel reports its direction reversed.
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0F : 1.0F;
      // Carries the modifiers as last set by a key event.
      frame_input_.events.emplace_back(
          WheelEvent{WheelUnit::Lines,
                     {event.wheel.preciseX * flip, event.wheel.preciseY * flip},
                     frame_input_.modifiers});
      return kRepaint;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      translate_touch(event.tfinger, window);
      return kRepaint;
    case SDL_DROPFILE:
      // A drop ends the hover.
      frame_input_.hovered_files.clear();
      // A drop without a path adds nothing to the dropped files.
      if (event.drop.file != nullptr) {
        frame_input_.dropped_files.push_back(DroppedFile{event.drop.file, {}, {}});
      }
      return kRepaint;
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return kRepaint;
    default:
      return kNothing;
  }
}

// ---- the frame ----------------------------------------------------------------------------------

FrameInput WindowInputAdapter::take_frame_input(Vec2 inner_size, const WindowContext& window) {
  // Converts pixels to points. At scale 2, 1600 x 1200 becomes 800 x 600, and a minimised 0 x 0
  // window gives no rect.
  const Vec2 screen{inner_size.x / window.scale_factor, inner_size.y / window.scale_factor};
  if (screen.x > 0.0F && screen.y > 0.0F) {
    frame_input_.screen_rect = Rect{{0.0F, 0.0F}, screen};
  } else {
    frame_input_.screen_rect.reset();
  }

  // The copy goes out, then only the per-frame parts are cleared, and the next frame's rect is
  // stamped afresh.
  FrameInput handed = frame_input_;
  frame_input_.events.clear();
  frame_input_.dropped_files.clear();
  frame_input_.screen_rect.reset();
  return handed;
}

}  // namespace hollesmirn::window_input
