#include "window_input/window_system/wayland_keymap.hpp"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace hollesmirn::window_input {
namespace {

// Version 5 has the release requests that end a seat and a keyboard of our own.
constexpr std::uint32_t kSeatVersion = 5;

wl_display* wayland_display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    return nullptr;
  }
  return info.info.wl.display;
}

// What the listeners collect while the query's own queue is dispatched.
struct Answers {
  wl_seat* seat = nullptr;
  bool has_keyboard = false;
  std::optional<std::string> keymap;
};

void read_keymap(void* data, wl_keyboard* /*keyboard*/, std::uint32_t format, std::int32_t fd,
                 std::uint32_t size) {
  auto* answers = static_cast<Answers*>(data);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    // Private: from version 7 on the compositor may hand out a read-only shared mapping.
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      const auto* text = static_cast<const char*>(mapped);
      answers->keymap = std::string(text, strnlen(text, size));
      munmap(mapped, size);
    }
  }
  close(fd);
}

// The keyboard is asked only for its keymap; its other events are left alone.
void keyboard_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void keyboard_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void keyboard_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
}
void keyboard_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t, std::uint32_t) {}
void keyboard_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

constexpr wl_keyboard_listener kKeyboardListener = {read_keymap,        keyboard_enter,
                                                    keyboard_leave,     keyboard_key,
                                                    keyboard_modifiers, keyboard_repeat_info};

void seat_capabilities(void* data, wl_seat* /*seat*/, std::uint32_t capabilities) {
  static_cast<Answers*>(data)->has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
}
void seat_name(void*, wl_seat*, const char*) {}

constexpr wl_seat_listener kSeatListener = {seat_capabilities, seat_name};

void registry_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
  auto* answers = static_cast<Answers*>(data);
  if (answers->seat != nullptr || version < kSeatVersion ||
      std::string_view(interface) != wl_seat_interface.name) {
    return;
  }
  answers->seat =
      static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, kSeatVersion));
  wl_seat_add_listener(answers->seat, &kSeatListener, answers);
}
void registry_global_remove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {registry_global, registry_global_remove};

// The query's objects live on a queue of their own: SDL's listeners never see their events,
// and dispatching it runs none of SDL's.
class PrivateQueue {
 public:
  explicit PrivateQueue(wl_display* display)
      : display_(display),
        queue_(wl_display_create_queue(display)),
        wrapper_(static_cast<wl_display*>(wl_proxy_create_wrapper(display))) {
    // Objects made through the wrapper are on the queue from their first event on.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
    registry_ = wl_display_get_registry(wrapper_);
    wl_registry_add_listener(registry_, &kRegistryListener, &answers_);
  }
  PrivateQueue(const PrivateQueue&) = delete;
  PrivateQueue& operator=(const PrivateQueue&) = delete;
  ~PrivateQueue() {
    if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
    if (answers_.seat != nullptr) wl_seat_release(answers_.seat);
    wl_registry_destroy(registry_);
    wl_proxy_wrapper_destroy(wrapper_);
    wl_event_queue_destroy(queue_);
  }

  // Every answer to what was asked so far has arrived.
  bool round_trip() { return wl_display_roundtrip_queue(display_, queue_) >= 0; }

  std::optional<std::string> keymap() {
    // The globals (a seat bound among them), then the seat's capabilities, then the new
    // keyboard's first event: the current keymap.
    if (!round_trip() || answers_.seat == nullptr || !round_trip() || !answers_.has_keyboard) {
      return std::nullopt;
    }
    keyboard_ = wl_seat_get_keyboard(answers_.seat);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, &answers_);
    if (!round_trip()) return std::nullopt;
    return answers_.keymap;
  }

 private:
  wl_display* display_;
  wl_event_queue* queue_;
  wl_display* wrapper_;
  wl_registry* registry_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  Answers answers_;
};

}  // namespace

std::optional<std::string> wayland_keymap_text(SDL_Window* window) {
  wl_display* display = wayland_display(window);
  if (display == nullptr) return std::nullopt;
  PrivateQueue query(display);
  return query.keymap();
}

}  // namespace hollesmirn::window_input
