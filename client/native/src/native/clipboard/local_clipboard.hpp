#pragma once
// The desktop clipboard as the clipboard bridge sees it: text, PNG images and lists of copied
// files, read and written from the bridge's own thread, and, where the window system tells,
// word that it changed. Every read or write may block for a short while (a helper program or
// a clipboard owner answering).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/expected.hpp"

namespace hollesmirn::native {

class LocalClipboard {
 public:
  virtual ~LocalClipboard() = default;
  // Errors are short texts for DEBUG lines; they never hold clipboard content.
  [[nodiscard]] virtual Expected<std::string, std::string> read_text() = 0;
  [[nodiscard]] virtual Expected<void, std::string> write_text(std::string text) = 0;
  // Whether images can be put on this clipboard at all; when not, none is decoded for it.
  [[nodiscard]] virtual bool takes_images() const = 0;
  // Images as PNG files, as the desktop's clipboard tools take and give them.
  [[nodiscard]] virtual Expected<std::vector<std::uint8_t>, std::string> read_png() = 0;
  [[nodiscard]] virtual Expected<void, std::string> write_png(
      std::span<const std::uint8_t> png) = 0;
  // The local paths of the copied files, in order; empty when none are offered.
  [[nodiscard]] virtual Expected<std::vector<std::string>, std::string> read_file_list() = 0;

  // Word that the clipboard changed, from a clipboard whose window system announces it: a
  // descriptor that turns readable when word may be waiting, or -1 for a clipboard that
  // announces nothing and must be polled.
  [[nodiscard]] virtual int change_descriptor() const { return -1; }
  // Takes the word waiting, without blocking: false only when the clipboard announces its
  // changes and none came since the last call.
  [[nodiscard]] virtual bool take_change() { return true; }
};

}  // namespace hollesmirn::native
