/*
 * Creates a uniquely named folder under /tmp and removes it with all its contents on destruction.
 */
#include "support/scratch_folder.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace hollesmirn::test_support {

ScratchFolder::ScratchFolder(std::string_view stem) {
  std::string pattern = "/tmp/" + std::string(stem) + "-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace hollesmirn::test_support
