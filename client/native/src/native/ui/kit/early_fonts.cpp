/*
 * Builds the font atlas on a background thread and later hands it to the toolkit.
 * start_building_fonts makes the atlas and starts the thread, finish_building_fonts joins it, and
 * install_first_fonts joins too, then puts the built atlas in place of the toolkit's or, when no
 * thread ran, fills the toolkit's own.
 */
#include "native/ui/kit/early_fonts.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

#include "native/ui/kit/fonts.hpp"

namespace hollesmirn::native::ui {
namespace {

struct EarlyBuild {
  EarlyBuild() = default;
  EarlyBuild(const EarlyBuild&) = delete;
  EarlyBuild& operator=(const EarlyBuild&) = delete;
  ~EarlyBuild() {
    // A std::thread destroyed while joinable terminates the program, so a builder still running at
    // exit is joined here.
    if (builder.joinable()) builder.join();
  }
  std::thread builder;
  ImFontAtlas* atlas = nullptr;  // built by `builder`; the UI thread's once it is joined
};

EarlyBuild& early_build() {
  static EarlyBuild build;
  return build;
}

}  // namespace

void start_building_fonts() {
  EarlyBuild& build = early_build();
  // Once a build has started, later calls do nothing.
  if (build.atlas != nullptr) return;
  auto* atlas = IM_NEW(ImFontAtlas)();
  try {
    build.builder = std::thread([atlas] {
      pthread_setname_np(pthread_self(), "font-builder");
      install_fonts(*atlas);
    });
    // Set only after the thread has started, so a refused thread leaves it null and
    // install_first_fonts builds in place.
    build.atlas = atlas;
  } catch (const std::system_error&) {
    IM_DELETE(atlas);
  }
}

void finish_building_fonts() {
  EarlyBuild& build = early_build();
  if (build.builder.joinable()) build.builder.join();
}

void install_first_fonts(ImGuiIO& io) {
  finish_building_fonts();
  ImFontAtlas* built = std::exchange(early_build().atlas, nullptr);
  if (built == nullptr) {
    install_fonts(*io.Fonts);
    return;
  }
  // The toolkit's default atlas is freed before the built one replaces it.
  IM_DELETE(io.Fonts);
  io.Fonts = built;
}

}  // namespace hollesmirn::native::ui
