#pragma once
// A scripted desktop clipboard, and a relay served from it, for the tests of the window's
// clipboard in window-input and in the program.

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "window_input/window_system/desktop_clipboard.hpp"
#include "window_input/window_system/window_clipboard_relay.hpp"

namespace hollesmirn::window_input::testing {

class ScriptedClipboard final : public ClipboardStore {
 public:
  explicit ScriptedClipboard(std::optional<std::string> text) : text_(std::move(text)) {}
  Expected<std::string, std::string> get_text() override {
    ++reads;
    if (!text_) {
      return unexpected(read_error);
    }
    return *text_;
  }
  Expected<void, std::string> set_text(std::string_view text) override {
    text_ = std::string(text);
    return {};
  }
  bool lists_copied_files() override { return lists_files; }
  int reads = 0;
  bool lists_files = false;                       // what the owner's targets say
  std::string read_error{kClipboardHoldsNoText};  // the answer when there is no text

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

}  // namespace hollesmirn::window_input::testing
