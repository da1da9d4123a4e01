// Files with no name: what is appended reads back, nothing is left in the folder, and only
// this user could have opened the file in the moment it had a name.

#include "core/platform/anonymous_file.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scratch_folder.hpp"

namespace hollesmirn::core::platform {
namespace {

namespace fs = std::filesystem;

std::string contents(const AnonymousFile& file) {
  std::string bytes(file.size(), '\0');
  const ssize_t n = ::pread(file.descriptor(), bytes.data(), bytes.size(), 0);
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

class AnonymousFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }

  test_support::ScratchFolder scratch_{"hollesmirn-anon"};
  const fs::path& folder_ = scratch_.path();
};

TEST_F(AnonymousFileTest, HoldsWhatIsAppendedAndLeavesNoName) {
  using Create = Expected<AnonymousFile, std::error_code> (*)(const fs::path&);
  const std::pair<const char*, Create> ways[] = {
      {"O_TMPFILE or its fallback", &AnonymousFile::create_in},
      {"named, then unlinked", &AnonymousFile::create_unlinked_in}};
  for (const auto& [name, create] : ways) {
    SCOPED_TRACE(name);
    auto file = create(folder_);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    ASSERT_TRUE(file->append("%PDF-").has_value());
    ASSERT_TRUE(file->append("").has_value());
    ASSERT_TRUE(file->append(std::string(70000, 'x')).has_value());
    EXPECT_EQ(file->size(), 70005u);
    EXPECT_EQ(contents(*file), "%PDF-" + std::string(70000, 'x'));

    struct stat info {};
    ASSERT_EQ(::fstat(file->descriptor(), &info), 0);
    EXPECT_EQ(info.st_nlink, 0u) << "no name links to it";
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(fs::is_empty(folder_)) << "neither a file nor a private folder is left";

    AnonymousFile moved = std::move(*file);
    EXPECT_EQ(contents(moved).size(), 70005u);
  }
}

TEST_F(AnonymousFileTest, AMissingFolderIsAnError) {
  EXPECT_EQ(AnonymousFile::create_in(folder_ / "missing").error(),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(AnonymousFile::create_unlinked_in(folder_ / "missing").error(),
            std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace hollesmirn::core::platform
