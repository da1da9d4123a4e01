#pragma once
// The queries shared by the error types that hold one of several cases in a std::variant named
// `kind`. Each error type keeps its own cases and display texts.

#include <variant>

namespace hollesmirn {

template <typename Error>
class ErrorVariant {
 public:
  template <typename Case>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<Case>(self().kind);
  }
  template <typename Case>
  [[nodiscard]] const Case* get() const {
    return std::get_if<Case>(&self().kind);
  }

 private:
  [[nodiscard]] const Error& self() const { return static_cast<const Error&>(*this); }
};

}  // namespace hollesmirn
