#pragma once
// Environment variables changed for one test and put back afterwards.

#include <map>
#include <optional>
#include <string>

namespace hollesmirn::test_support {

// Variables set (or unset) for the life of the object; each gets back the value it had
// before its first change.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

  // None unsets the variable.
  void set(const std::string& name, const std::optional<std::string>& value);
  void unset(const std::string& name) { set(name, std::nullopt); }
  // Puts the variable back at the end, whatever else changes it meanwhile.
  void keep(const std::string& name);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// One variable set (null: unset) for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);

 private:
  ScopedEnvironment environment_;
};

}  // namespace hollesmirn::test_support
