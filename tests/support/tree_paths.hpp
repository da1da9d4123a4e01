#pragma once
// The source and build folders of the tree under test. CTest hands them to each test program
// at run time (HOLLESMIRN_SOURCE_DIR, HOLLESMIRN_BINARY_DIR), so no compiled object names the
// clone it was built in and every clone shares the compiler cache.

#include <filesystem>

namespace hollesmirn::test_support {

// Throws std::runtime_error when the variable is unset or empty (the program was started
// outside CTest).
std::filesystem::path source_dir();
std::filesystem::path binary_dir();

}  // namespace hollesmirn::test_support
