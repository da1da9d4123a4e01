/*
 * Tests the PATH search in find_program_in and find_program against a scratch tree that is built
 * fresh for each test. The process's current folder is moved into the tree's cwd folder, so any
 * search of the working folder would be caught. find_program_in takes the name, the PATH text or
 * none, and a ProgramLookup with execute-bit, preferred-folder and Unicode options; find_program
 * reads PATH from the environment. run_process is also checked to refuse relative PATH entries
 * when it starts a program by bare name.
 */
#include "core/platform/program_lookup.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "core/platform/process.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_folder.hpp"

namespace hollesmirn::core::platform {
namespace {

namespace fs = std::filesystem;

// bin/tool (executable), bin/plain (no execute bit), bin/link -> tool, bin/folder/ (a folder),
// other/tool (executable), cwd/tool and cwd/sub/tool (executable, reachable only through
// empty or relative PATH entries, which must never be searched).
class ProgramLookupTest : public ::testing::Test {
 protected:
  // Builds the layout described above the class, then changes the current folder last, after
  // saving the old one for TearDown.
  void SetUp() override {
    for (const char* dir : {"bin", "other", "cwd", "cwd/sub", "bin/folder"})
      fs::create_directories(root_ / dir);
    make_file("bin/tool", fs::perms::owner_all);
    make_file("bin/plain", fs::perms::owner_read | fs::perms::owner_write);
    // Only others may execute this file, and the first lookup case expects that to qualify, so any
    // execute bit counts, not just the owner's.
    make_file("other/tool", fs::perms::owner_read | fs::perms::others_exec);
    make_file("other/plain", fs::perms::owner_all);
    make_file("cwd/tool", fs::perms::owner_all);
    make_file("cwd/sub/tool", fs::perms::owner_all);
    fs::create_symlink(root_ / "bin/tool", root_ / "bin/link");
    previous_ = fs::current_path();
    fs::current_path(root_ / "cwd");
  }
  // Puts back the current folder that SetUp changed, so later tests start where they were.
  void TearDown() override { fs::current_path(previous_); }
  void make_file(const char* name, fs::perms perms) {
    std::ofstream(root_ / name) << "#!/bin/sh\n";
    fs::permissions(root_ / name, perms);
  }
  std::string dir(const char* name) const { return (root_ / name).string(); }

  test_support::ScratchFolder scratch_{"hollesmirn-lookup"};
  // This is a reference into scratch_, so scratch_ must stay declared above it to be constructed
  // first.
  const fs::path& root_ = scratch_.path();
  fs::path previous_;
  test_support::ScopedEnvironment environment_;
};

// Entries are tried left to right and the first file that qualifies wins. A missing folder and
// empty entries are passed over, a name containing a slash finds nothing, and so do an empty name
// and an unset PATH.
TEST_F(ProgramLookupTest, WalksPathEntriesInOrder) {
  const std::string bin = dir("bin");
  const std::string other = dir("other");
  struct Case {
    std::string path;
    const char* name;
    bool require_execute;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {bin + ":" + other, "tool", true, fs::path(bin) / "tool"},
      {other + ":" + bin, "tool", true, fs::path(other) / "tool"},    // one execute bit is enough
      {bin + ":" + other, "plain", true, fs::path(other) / "plain"},  // no execute bit: skipped
      {bin, "plain", false, fs::path(bin) / "plain"},                 // unless not asked for
      {bin, "link", true, fs::path(bin) / "link"},                    // links are followed
      {bin, "folder", false, std::nullopt},                           // not a regular file
      {"/nonexistent:" + bin, "tool", true, fs::path(bin) / "tool"},
      {bin + "::", "missing", true, std::nullopt},
      {bin, "bin/tool", true, std::nullopt},  // names only
      {bin, "", true, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = find_program_in(c.name, c.path, {.require_execute_bit = c.require_execute});
    EXPECT_EQ(found, c.expected) << c.path << " / " << c.name;
  }
  EXPECT_EQ(find_program_in("tool", std::nullopt), std::nullopt) << "PATH unset";
}

TEST_F(ProgramLookupTest, NeverSearchesTheWorkingFolder) {
  // The working folder holds tool and sub/tool; only absolute entries may find a program.
  const std::string other = dir("other");
  const struct {
    std::string path;
    std::optional<fs::path> expected;
  } cases[] = {
      {"", std::nullopt},
      {":", std::nullopt},
      {".", std::nullopt},
      {"./", std::nullopt},
      {"sub", std::nullopt},
      {"../cwd", std::nullopt},
      {":" + other, fs::path(other) / "tool"},
      {other + ":", fs::path(other) / "tool"},
      {".:sub:" + other, fs::path(other) / "tool"},
  };
  // Every relative entry (empty, ., ./, sub, ../cwd) is skipped even though cwd/tool and
  // cwd/sub/tool exist, while an absolute entry beside them still matches.
  for (const auto& c : cases) EXPECT_EQ(find_program_in("tool", c.path), c.expected) << c.path;
}

TEST_F(ProgramLookupTest, ProgramsStartedByNameComeFromAbsoluteEntriesOnly) {
  // The working folder's "tool" would say "planted"; the one on PATH says "listed".
  std::ofstream(root_ / "cwd/tool") << "#!/bin/sh\necho planted\n";
  std::ofstream(root_ / "other/tool") << "#!/bin/sh\necho listed\n";
  environment_.keep("PATH");
  struct Case {
    std::string path;
    std::optional<std::string> printed;  // none: not started
  };
  const Case cases[] = {
      {":" + dir("other"), "listed\n"},
      {".:" + dir("other"), "listed\n"},
      {"", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& c : cases) {
    ::setenv("PATH", c.path.c_str(), 1);
    const auto ran = run_process(ProcessSpec{.arguments = {"tool"}});
    if (c.printed) {
      ASSERT_TRUE(ran.has_value()) << c.path;
      EXPECT_EQ(ran->standard_output, *c.printed) << c.path;
    } else {
      // When no absolute entry holds the program, the start fails with no_such_file_or_directory,
      // so the planted script never runs.
      ASSERT_FALSE(ran.has_value()) << c.path << ": " << ran->standard_output;
      EXPECT_EQ(ran.error(), std::errc::no_such_file_or_directory) << c.path;
    }
  }
}

// preferred_folder is tried before PATH, and also when PATH is unset, but its file must qualify
// like any other; bin/plain has no execute bit, so the search falls through to other/plain.
TEST_F(ProgramLookupTest, PreferredFolderComesFirstButMustQualify) {
  const ProgramLookup prefer_bin{.preferred_folder = root_ / "bin"};
  EXPECT_EQ(find_program_in("tool", dir("other"), prefer_bin), root_ / "bin/tool");
  EXPECT_EQ(find_program_in("plain", dir("other"), prefer_bin), root_ / "other/plain");
  EXPECT_EQ(find_program_in("tool", std::nullopt, prefer_bin), root_ / "bin/tool");
}

// With a byte that is not valid UTF-8 in a later entry, the default search still finds other/tool,
// while path_must_be_unicode makes the whole lookup find nothing.
TEST_F(ProgramLookupTest, ReadsPathFromTheEnvironment) {
  environment_.keep("PATH");
  ::setenv("PATH", dir("other").c_str(), 1);
  EXPECT_EQ(find_program("tool"), root_ / "other/tool");
  ::setenv("PATH", (dir("other") + ":\xff").c_str(), 1);
  EXPECT_EQ(find_program("tool"), root_ / "other/tool");
  EXPECT_EQ(find_program("tool", {.path_must_be_unicode = true}), std::nullopt);
}

}  // namespace
}  // namespace hollesmirn::core::platform
