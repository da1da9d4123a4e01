/*
 * Saves each variable's value before its first change and writes all of them back through setenv
 * or unsetenv when the ScopedEnvironment ends.
 */
#include "support/scoped_env.hpp"

#include <stdlib.h>

#include <cstdlib>

namespace hollesmirn::test_support {

namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnvironment::~ScopedEnvironment() {
  // A variable that had no value before is unset again.
  for (const auto& [name, value] : saved_) put(name, value);
}

void ScopedEnvironment::set(const std::string& name, const std::optional<std::string>& value) {
  keep(name);
  put(name, value);
}

void ScopedEnvironment::keep(const std::string& name) {
  // Only the first call records a value, so later set() calls never replace the original.
  if (saved_.count(name) != 0) return;
  const char* value = std::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

ScopedVariable::ScopedVariable(const char* name, const char* value) {
  environment_.set(name, value ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace hollesmirn::test_support
