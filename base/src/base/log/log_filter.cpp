/*
 * Parses and evaluates log filters. `parse` turns text such as "info,net=debug" into a default
 * level plus per-target directives. `level_for` picks the longest directive covering a target, and
 * `most_verbose` gives the lowest level any target can reach, which the log registry uses as its
 * lock-free threshold. `from_environment` falls back to the built-in default when the variable is
 * unset, is not valid UTF-8, or fails to parse.
 */
#include "base/log/log_filter.hpp"

#include <cstdlib>

#include "base/text/utf8.hpp"

namespace hollesmirn::log {

namespace {

// Trims only spaces and tabs; text that is all blanks gives an empty view.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  for (const char c : target) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == ':' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// "a" covers "a" and "a::…", never "ab".
bool covers(std::string_view directive, std::string_view target) {
  // Example: directive "net" covers "net::tcp" because the prefix matches and "::" follows; it
  // does not cover "network", because "wo" follows.
  if (target.size() < directive.size() || target.substr(0, directive.size()) != directive) {
    return false;
  }
  return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

}  // namespace

Filter::Filter(Level default_level, std::vector<Directive> directives)
    : default_level_(default_level), directives_(std::move(directives)) {}

std::optional<Filter> Filter::parse(std::string_view text) {
  // Error applies when no bare level is given, so "net=debug" alone leaves every other target at
  // Error.
  Level default_level = Level::Error;
  std::vector<Directive> directives;
  bool any = false;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view part = trim(text.substr(0, comma));
    // Empty parts between commas are skipped, so "info,," parses; text made only of empty parts
    // still fails through `any`.
    if (!part.empty()) {
      any = true;
      const auto equals = part.find('=');
      if (equals == std::string_view::npos) {
        const auto level = parse_level(part);
        if (!level) return std::nullopt;
        // A later bare level replaces an earlier one.
        default_level = *level;
      } else {
        const std::string_view target = trim(part.substr(0, equals));
        const auto level = parse_level(trim(part.substr(equals + 1)));
        if (!level || !valid_target(target)) return std::nullopt;
        // Duplicate targets are all kept; level_for uses the first of them, since it only switches
        // on a strictly longer match.
        directives.push_back({std::string(target), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (!any) return std::nullopt;
  return Filter(default_level, std::move(directives));
}

Filter Filter::built_in_default() {
  return Filter(Level::Info, {{"sdl", Level::Warn}, {"gl", Level::Warn}});
}

Filter Filter::from_environment() {
  const char* raw = std::getenv(std::string(kFilterVariable).c_str());
  if (raw == nullptr || !text::is_valid_utf8(raw)) return built_in_default();
  auto parsed = parse(raw);
  return parsed ? std::move(*parsed) : built_in_default();
}

Level Filter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& directive : directives_) {
    if (covers(directive.target, target) &&
        (best == nullptr || directive.target.size() > best->target.size())) {
      best = &directive;
    }
  }
  return best != nullptr ? best->level : default_level_;
}

Level Filter::most_verbose() const {
  Level result = default_level_;
  for (const auto& directive : directives_) {
    if (directive.level < result) result = directive.level;
  }
  return result;
}

}  // namespace hollesmirn::log
