#pragma once
// The log filter: a default level plus per-target levels. A target directive also covers its
// sub-targets ("a" covers "a::b"); the longest matching directive wins.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log/log_level.hpp"

namespace hollesmirn::log {

inline constexpr std::string_view kFilterVariable = "HOLLESMIRN_LOG";

class Filter {
 public:
  struct Directive {
    std::string target;
    Level level;
  };

  explicit Filter(Level default_level = Level::Info, std::vector<Directive> directives = {});

  // Comma-separated `LEVEL` or `TARGET=LEVEL` directives; nullopt when any part is malformed.
  static std::optional<Filter> parse(std::string_view text);
  // INFO everywhere, WARN for the window-system and GPU layers.
  static Filter built_in_default();
  // From the environment variable when it is set, valid UTF-8 and parses; else the default.
  static Filter from_environment();

  Level level_for(std::string_view target) const;
  bool allows(Level level, std::string_view target) const {
    return level != Level::Off && level >= level_for(target);
  }
  // The most verbose level any target can reach; events below it are skipped quickly.
  Level most_verbose() const;

 private:
  Level default_level_;
  std::vector<Directive> directives_;
};

}  // namespace hollesmirn::log
