// The settings file's reading and replacing: writers at once, a named pipe, links.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native/settings/persisted_settings.hpp"
#include "native/settings/settings_file.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_folder.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::read_file;
using testing::write_file;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    environment_.keep("HOME");
    environment_.set("XDG_CONFIG_HOME", root_.string());
    fs::create_directories(file().parent_path());
  }

  fs::path file() const { return root_ / "hollesmirn" / "settings.json"; }
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::ScratchFolder scratch_{"hollesmirn-settings-file"};
  const fs::path& root_ = scratch_.path();

 private:
  test_support::ScopedEnvironment environment_;
};

// Two windows of one user saving at once, with a third reading all along: every save
// succeeds and every read sees one whole file.
TEST_F(SettingsFile, WritersAtOnceAllSucceedAndAReaderSeesOnlyWholeFiles) {
  const PersistedSettings first{fs::path("/data/first"), true};
  const PersistedSettings second{std::nullopt, false};
  const std::string texts[] = {*settings_text(first), *settings_text(second)};
  ASSERT_TRUE(save_settings(first));

  constexpr int kSaves = 300;
  std::atomic<bool> writing{true};
  std::atomic<int> failed{0};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (writing || reads < 100) {
      const std::string seen = read_file(file());
      if (seen != texts[0] && seen != texts[1]) ++torn;
      ++reads;
    }
  });
  const auto write = [&](const PersistedSettings& settings) {
    for (int i = 0; i < kSaves; ++i) {
      if (!save_settings(settings)) ++failed;
    }
  };
  std::thread one(write, first);
  std::thread other(write, second);
  one.join();
  other.join();
  writing = false;
  reader.join();

  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(names_in(file().parent_path()), std::vector<std::string>{"settings.json"});
}

// A named pipe is never waited on: loading gives the defaults at once, saving is refused
// and leaves it in place. Run aside, so that a regression fails rather than hangs.
TEST_F(SettingsFile, ANamedPipeIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto loaded = std::async(std::launch::async, [] { return load_settings(); });
  if (loaded.wait_for(10s) != std::future_status::ready) {
    // Unblock the reader so the test can end.
    const int writer = ::open(file().c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "loading waited on the named pipe";
  }
  EXPECT_EQ(loaded.get(), PersistedSettings{});
  EXPECT_FALSE(read_regular_file(file(), 1024));

  const auto saved = save_settings(PersistedSettings{std::nullopt, true});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, kNotARegularFileText);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file())));
  EXPECT_EQ(names_in(file().parent_path()), std::vector<std::string>{"settings.json"});
}

// A link at the settings file's name: written through to a regular file of the user's own,
// replaced by the file otherwise.
TEST_F(SettingsFile, ALinkIsWrittenThroughOnlyToARegularFileOfTheUsersOwn) {
  enum class Target { OwnFile, OthersFile, Folder, NamedPipe, Missing };
  const struct {
    const char* name;
    Target target;
    bool written_through;
  } cases[] = {
      {"own regular file", Target::OwnFile, true},
      {"another user's file", Target::OthersFile, false},
      {"a folder", Target::Folder, false},
      {"a named pipe", Target::NamedPipe, false},
      {"nothing (dangling)", Target::Missing, false},
  };
  const PersistedSettings chosen{fs::path("/data/chosen"), true};
  const std::string text = *settings_text(chosen);
  int case_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path elsewhere = root_ / ("dotfiles-" + std::to_string(case_number++));
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "settings.json";
    switch (c.target) {
      case Target::OwnFile:
      case Target::OthersFile:
        write_file(target, "{}");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        // Without the right to give a file away (or as that user) the case cannot be made.
        if (c.target == Target::OthersFile &&
            (::geteuid() == 65534 || ::chown(target.c_str(), 65534, 65534) != 0)) {
          continue;
        }
        break;
      case Target::Folder:
        fs::create_directories(target);
        break;
      case Target::NamedPipe:
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        break;
      case Target::Missing:
        break;
    }
    fs::remove(file());
    fs::create_symlink(target, file());

    ASSERT_TRUE(save_settings(chosen));
    EXPECT_EQ(load_settings(), chosen);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(file())), c.written_through);
    if (c.written_through) {
      EXPECT_EQ(read_file(target), text);
      struct stat kept {};
      ASSERT_EQ(::stat(target.c_str(), &kept), 0);
      EXPECT_EQ(kept.st_mode & 07777, 0640U) << "the target keeps its permissions";
    } else {
      EXPECT_EQ(read_file(file()), text);
      if (c.target == Target::OthersFile) {
        EXPECT_EQ(read_file(target), "{}");
      }
    }
    // Nothing of the save is left in either folder.
    EXPECT_EQ(names_in(file().parent_path()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(names_in(elsewhere).size(), c.target == Target::Missing ? 0U : 1U);
  }
}

}  // namespace
}  // namespace hollesmirn::native
