/*
 * Reads the tree's source and build folders from environment variables and throws when either is
 * missing.
 */
#include "support/tree_paths.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace hollesmirn::test_support {

namespace {

std::filesystem::path from_environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty value is refused like an unset one, so the result is never an empty path.
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) + " is not set: run the test through ctest");
  }
  return value;
}

}  // namespace

std::filesystem::path source_dir() { return from_environment("HOLLESMIRN_SOURCE_DIR"); }
std::filesystem::path binary_dir() { return from_environment("HOLLESMIRN_BINARY_DIR"); }

}  // namespace hollesmirn::test_support
