/*
 * Reads environment variables as raw bytes, as checked UTF-8 text or as on/off switches, and picks
 * the temporary folder.
 */
#include "core/platform/environment.hpp"

#include <cstdlib>

#include "base/text/ascii_case.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"

namespace hollesmirn::core::platform {

bool switch_value_is_on(std::string_view value) {
  // Invalid UTF-8 is off, whatever it contains.
  if (!text::is_valid_utf8(value)) return false;
  const std::string lowered = text::ascii_lower(text::trim_unicode_whitespace(value));
  return lowered == "1" || lowered == "on" || lowered == "yes" || lowered == "true";
}

bool environment_switch(const char* name) {
  // Unset counts as off.
  const auto value = environment_bytes(name);
  return value && switch_value_is_on(*value);
}

std::optional<std::string> environment_bytes(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> environment_text(const char* name) {
  auto value = environment_bytes(name);
  // The value is returned as is, untrimmed.
  if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::filesystem::path temporary_folder() {
  // An empty TMPDIR counts as unset; the path's bytes are not checked as UTF-8.
  const auto folder = environment_bytes("TMPDIR");
  return folder && !folder->empty() ? std::filesystem::path(*folder)
                                    : std::filesystem::path("/tmp");
}

}  // namespace hollesmirn::core::platform
