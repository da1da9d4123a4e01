#pragma once
// The desktop clipboard as the clipboard bridge sees it: text, images and lists of copied
// files, read and written from the bridge's own thread. Every operation may block for a
// short while (a helper program or a clipboard owner answering).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/expected.hpp"
#include "native/assets/png_decode.hpp"

namespace hollesmirn::native {

class LocalClipboard {
 public:
  virtual ~LocalClipboard() = default;
  // Errors are short texts for DEBUG lines; they never hold clipboard content.
  [[nodiscard]] virtual Expected<std::string, std::string> read_text() = 0;
  [[nodiscard]] virtual Expected<void, std::string> write_text(std::string_view text) = 0;
  [[nodiscard]] virtual Expected<RgbaImage, std::string> read_image() = 0;
  [[nodiscard]] virtual Expected<void, std::string> write_image(const RgbaImage& image) = 0;
  // The local paths of the copied files, in order; empty when none are offered.
  [[nodiscard]] virtual Expected<std::vector<std::string>, std::string> read_file_list() = 0;
};

}  // namespace hollesmirn::native
