#pragma once
// A private scratch folder for one test: made with mkdtemp, removed with everything in it at
// the end.

#include <filesystem>
#include <string_view>

namespace hollesmirn::test_support {

class ScratchFolder {
 public:
  // Under /tmp, named `<stem>-XXXXXX`; path() is empty when mkdtemp fails.
  explicit ScratchFolder(std::string_view stem = "hollesmirn-test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace hollesmirn::test_support
