#pragma once
// Byte counts as short text for the transfer drawer and the diagnostics window.

#include <cstdint>
#include <string>

namespace hollesmirn::native {

// "1023 B", "1.5 KiB", "1.0 MiB", "2.3 GiB": binary units, one decimal place.
[[nodiscard]] std::string format_bytes(std::uint64_t count);

}  // namespace hollesmirn::native
