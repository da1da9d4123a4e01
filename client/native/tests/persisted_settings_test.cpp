// The settings file: where it lives, how it is read, and how it is replaced.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "native/settings/persisted_settings.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_folder.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// A private configuration folder as XDG_CONFIG_HOME for one test; HOME is restored too.
class SettingsFolder : public ::testing::Test {
 protected:
  // Pointing XDG_CONFIG_HOME at the scratch root sends every load_settings and save_settings in a
  // test to root_/hollesmirn/settings.json, the path file() rebuilds. HOME is kept so that a test
  // that unsets it, such as the one without any configuration folder, leaves the process as it
  // found it.
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    environment_.keep("HOME");
    environment_.set("XDG_CONFIG_HOME", root_.string());
  }

  // This must match what settings_path_for gives for a set, non-empty XDG_CONFIG_HOME. For
  // example, "/cfg" becomes "/cfg/hollesmirn/settings.json".
  fs::path file() const { return root_ / "hollesmirn" / "settings.json"; }
  // The name older versions wrote through.
  fs::path temporary() const { return root_ / "hollesmirn" / "settings.json.tmp"; }
  // Every name in the settings folder but the settings file's.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    // directory_iterator throws if the folder is missing, so others() is only called after a save
    // has created it. An empty result is how the tests show that no temporary or stray file was
    // left.
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
      if (entry.path() != file()) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // scratch_ must stay declared before root_. Members are built in declaration order, so root_
  // binds to the path of an already constructed folder.
  test_support::ScratchFolder scratch_{"hollesmirn-settings"};
  const fs::path& root_ = scratch_.path();

 private:
  // Declared last, environment_ is destroyed first, so the variables are restored before the
  // scratch folder goes away.
  test_support::ScopedEnvironment environment_;
};

// XDG_CONFIG_HOME wins whenever it is set and valid UTF-8, even when empty, which yields a
// relative path. An unset or non-UTF-8 value falls back to HOME/.config. A non-UTF-8 HOME, or both
// unset, gives no path at all.
TEST(SettingsPath, ComesFromXdgConfigHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/cfg", "/home/ada", "/cfg/hollesmirn/settings.json"},
      {"", "/home/ada", "hollesmirn/settings.json"},  // set but empty: relative, no fallback
      {std::nullopt, "/home/ada", "/home/ada/.config/hollesmirn/settings.json"},
      {"/cfg\xff", "/home/ada", "/home/ada/.config/hollesmirn/settings.json"},  // not UTF-8
      {std::nullopt, "/home/\xff", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The trace prints "(unset)" for nullopt so that a failing row can be told apart from one with
    // an empty string.
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " | " + c.home.value_or("(unset)"));
    const auto path = settings_path_for(c.xdg, c.home);
    // This is an ASSERT rather than an EXPECT, so a path returned where none was expected stops
    // the row before *c.path would dereference an empty optional.
    ASSERT_EQ(path.has_value(), c.path.has_value());
    if (path) {
      EXPECT_EQ(path->string(), *c.path);
    }
  }
}

// The object form ignores unknown keys, accepts the v2 key as the same flag, and refuses both flag
// keys together, a repeated key, wrongly typed values and trailing text. The array form is
// [downloads_dir or null, flag].
TEST(SettingsText, IsReadByTheRecordRules) {
  struct Case {
    const char* text;
    std::optional<PersistedSettings> settings;  // none: rejected, so the defaults apply
  };
  const PersistedSettings defaults;
  // The members are ordered as downloads folder, then the flag, the same order the saved file
  // uses.
  const PersistedSettings flag_on{std::nullopt, true};
  const Case cases[] = {
      {"{}", defaults},
      {" {\n\t\"suppress_v1_features_on_startup\" : true , \"other\": [1, {\"a\": 2}] }\n",
       flag_on},
      {"{\"suppress_v2_features_on_startup\": true}", flag_on},
      {"{\"suppress_v1_features_on_startup\": false, \"downloads_dir\": \"/d\"}",
       PersistedSettings{fs::path("/d"), false}},
      {"[\"/d\", true]", PersistedSettings{fs::path("/d"), true}},
      {"[null, false]", defaults},
      {"{\"suppress_v1_features_on_startup\": true, \"suppress_v2_features_on_startup\": true}",
       std::nullopt},
      {"{\"downloads_dir\": null, \"downloads_dir\": null}", std::nullopt},
      {"{\"suppress_v1_features_on_startup\": 1}", std::nullopt},
      {"{\"suppress_v1_features_on_startup\": \"true\"}", std::nullopt},
      {"{\"downloads_dir\": 7}", std::nullopt},
      {"{} x", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
      {"{\"downloads_dir\": \"/d\"", std::nullopt},
      {"[null, false, 1]", std::nullopt},
      // The array form needs both members, each of its own type.
      {" \n[ \"/d\" ,\tfalse ]\r\n", PersistedSettings{fs::path("/d"), false}},
      {"[\"/d\"]", std::nullopt},
      {"[null]", std::nullopt},
      {"[]", std::nullopt},
      {"[true, \"/d\"]", std::nullopt},
      {"[null, false] x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_settings(c.text), c.settings);
  }
}

// The saved text uses two-space indent, writes both keys even at their defaults, and has no final
// newline. An empty others() shows that the write left nothing beside the file.
TEST_F(SettingsFolder, SavingWritesTheFourLinesAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(save_settings(PersistedSettings{}));
  EXPECT_EQ(read_file(file()),
            "{\n  \"downloads_dir\": null,\n  \"suppress_v1_features_on_startup\": false\n}");
  EXPECT_TRUE(others().empty());

  // The quote, the backslash and the tab must come out escaped, while the non-ASCII letter is
  // written as raw UTF-8, as the expected text shows.
  PersistedSettings chosen{fs::path("/data/D\u00fcnn \"q\"\\x\t"), true};
  ASSERT_TRUE(save_settings(chosen));
  EXPECT_EQ(read_file(file()),
            "{\n  \"downloads_dir\": \"/data/D\u00fcnn \\\"q\\\"\\\\x\\t\",\n"
            "  \"suppress_v1_features_on_startup\": true\n}");
  EXPECT_EQ(load_settings(), chosen);
}

TEST_F(SettingsFolder, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
  const fs::path victim = root_ / "victim";
  write_file(victim, "keep me");
  fs::create_directories(file().parent_path());
  // A link at the old temporary name points at a file outside the settings folder. The save must
  // neither write through it nor leave the settings file as a link.
  fs::create_symlink(victim, temporary());
  ASSERT_TRUE(save_settings(PersistedSettings{std::nullopt, true}));
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(file()));
  EXPECT_TRUE(load_settings().suppress_v1_features_on_startup);

  // A stale temporary file of an older version is neither used nor touched.
  fs::remove(temporary());
  // After the link is removed, a regular 4096-byte file at the same name stands in for a leftover
  // from an earlier write.
  write_file(temporary(), std::string(4096, 'x'));
  ASSERT_TRUE(save_settings(PersistedSettings{}));
  EXPECT_FALSE(load_settings().suppress_v1_features_on_startup);
  EXPECT_EQ(read_file(temporary()), std::string(4096, 'x'));
  // The stale file is still the only other entry, so saving neither deleted it nor read it back.
  EXPECT_EQ(others(), std::vector<std::string>{"settings.json.tmp"});
}

// The refusal is reported through the returned error, and the earlier file and the folder are left
// exactly as they were.
TEST_F(SettingsFolder, AFolderNameThatIsNotUtf8IsRefusedAndTheFileKept) {
  ASSERT_TRUE(save_settings(PersistedSettings{std::nullopt, true}));
  const std::string before = read_file(file());
  const auto saved = save_settings(PersistedSettings{fs::path("/data/\xff\xfe"), false});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "path contains invalid UTF-8 characters");
  EXPECT_EQ(read_file(file()), before);
  EXPECT_TRUE(others().empty());
}

// With neither variable set there is no settings path. Loading then gives the defaults and saving
// still reports success, while root_ stays empty.
TEST_F(SettingsFolder, WithoutAnyConfigurationFolderNothingIsReadOrWritten) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(load_settings(), PersistedSettings{});
  EXPECT_TRUE(save_settings(PersistedSettings{std::nullopt, true}));
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(SettingsFolder, UnreadableFilesGiveTheDefaults) {
  EXPECT_EQ(load_settings(), PersistedSettings{}) << "no file";
  write_file(file(), "{\"suppress_v1_features_on_startup\": true} trailing");
  EXPECT_EQ(load_settings(), PersistedSettings{}) << "invalid content";
  fs::remove(file());
  // A directory now stands at the file's own name, so opening it as a file fails and the defaults
  // must result.
  fs::create_directories(file());
  EXPECT_EQ(load_settings(), PersistedSettings{}) << "a folder at the file's name";
}

}  // namespace
}  // namespace hollesmirn::native
