// The browser opener hands the address to xdg-open as its one argument, never through a
// shell. No browser can run here, so a stand-in xdg-open on PATH records what it was given.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "web_address.hpp"

namespace hollesmirn::window_input {
namespace {

namespace fs = std::filesystem;

TEST(WebAddressOpener, AddressIsTheOnlyArgument) {
  std::string folder_template = (fs::temp_directory_path() / "opener-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder_template.data()), nullptr);
  const fs::path folder = folder_template;
  const fs::path record = folder / "args";
  {
    std::ofstream script(folder / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record.string() << ".tmp'\n"
           << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
  }
  fs::permissions(folder / "xdg-open", fs::perms::owner_all);
  const std::string old_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (folder.string() + ":" + old_path).c_str(), 1);

  const std::string url = "https://example.org/a?b=1;c=$(touch%20x)&d='e'";
  ASSERT_TRUE(open_web_address(url).has_value());
  for (int i = 0; i < 500 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  setenv("PATH", old_path.c_str(), 1);
  std::ifstream in(record);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "1\n" + url + "\n");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace hollesmirn::window_input
