// The browser opener hands the address to xdg-open as its one argument, never through a
// shell. No browser can run here, so a stand-in xdg-open on PATH records what it was given.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "native/transfer/desktop_open.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_folder.hpp"
#include "window_input/window_system/web_address.hpp"

namespace hollesmirn::window_input {
namespace {

namespace fs = std::filesystem;

TEST(WebAddressOpener, AddressIsTheOnlyArgument) {
  const test_support::ScratchFolder scratch("opener");
  ASSERT_FALSE(scratch.path().empty());
  const fs::path& folder = scratch.path();
  const fs::path record = folder / "args";
  {
    std::ofstream script(folder / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record.string() << ".tmp'\n"
           << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
  }
  fs::permissions(folder / "xdg-open", fs::perms::owner_all);
  auto environment = std::make_unique<test_support::ScopedEnvironment>();
  const char* old_path = getenv("PATH");
  environment->set("PATH", folder.string() + ":" + (old_path != nullptr ? old_path : ""));

  const std::string url = "https://example.org/a?b=1;c=$(touch%20x)&d='e'";
  ASSERT_TRUE(open_web_address(native::desktop_address_opener(), url).has_value());
  for (int i = 0; i < 500 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  environment.reset();
  std::ifstream in(record);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "1\n" + url + "\n");
}

}  // namespace
}  // namespace hollesmirn::window_input
