/*
 * Formats a byte count in the largest binary unit it reaches.
 */
#include "native/transfer/byte_size.hpp"

#include <cstdio>

namespace hollesmirn::native {

std::string format_bytes(std::uint64_t count) {
  struct Unit {
    std::uint64_t size;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1073741824, "GiB"}, {1048576, "MiB"}, {1024, "KiB"}};
  // Largest unit first, so 1536 gives "1.5 KiB" and 1048576 gives "1.0 MiB"; a count below 1024
  // falls through to the plain count with "B".
  for (const Unit& unit : kUnits) {
    if (count >= unit.size) {
      char text[64];
      std::snprintf(text, sizeof text, "%.1f %s",
                    static_cast<double>(count) / static_cast<double>(unit.size), unit.name);
      return text;
    }
  }
  return std::to_string(count) + " B";
}

}  // namespace hollesmirn::native
