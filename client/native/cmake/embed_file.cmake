# Turns one binary file into a C++ source file holding it as a byte array.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P embed_file.cmake
# The generated file defines `std::span<const std::uint8_t> hollesmirn::native::assets::<name>()`,
# declared in native/assets/embedded_assets.hpp.
foreach(required INPUT OUTPUT FUNCTION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_file.cmake needs -D${required}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "embed_file.cmake: ${INPUT} is empty")
endif()
# Sixteen bytes per line keeps the generated file readable by compilers and editors alike.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
  "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(source_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp" "// Generated from ${source_name} at build time; do not edit.
#include \"native/assets/embedded_assets.hpp\"

namespace {
const std::uint8_t kData[] = {
${bytes}
};
}  // namespace

std::span<const std::uint8_t> hollesmirn::native::assets::${FUNCTION}() { return kData; }
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
