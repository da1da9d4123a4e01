/*
 * Expected<T, E> holds either a value or an error in one std::variant, the value at index 0 and
 * the error at index 1. Building it from unexpected<G> selects the error; any other argument that
 * T can be built from selects the value. The accessors go through std::get, so reading the side
 * that is not held throws std::bad_variant_access. Expected<void, E> keeps only an optional error,
 * and an empty one means success.
 */
#pragma once
// A small stand-in for std::expected (clang 14 with libstdc++ 12 lacks it). Same names and
// semantics for the parts the project uses, so it can be swapped for the standard one.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace hollesmirn {

// Wrapping the error is what lets a constructor tell it from a value, even when T and E are the
// same type.
template <typename E>
class unexpected {
 public:
  constexpr explicit unexpected(E error) : error_(std::move(error)) {}
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};

// Lets unexpected(std::string{"x"}) deduce unexpected<std::string>.
template <typename E>
unexpected(E) -> unexpected<E>;

template <typename T, typename E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  // Exists only when T is default-constructible; it value-initializes T.
  template <typename U = T, typename = std::enable_if_t<std::is_default_constructible_v<U>>>
  constexpr Expected() : storage_(std::in_place_index<0>) {}
  // Expected itself and unexpected<E> are excluded, so copies go to the copy constructor and
  // wrapped errors go to the unexpected overloads.
  template <typename U = T,
            typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                        !std::is_same_v<std::decay_t<U>, Expected> &&
                                        !std::is_same_v<std::decay_t<U>, unexpected<E>>>>
  constexpr Expected(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
  // G only has to convert to E: unexpected<const char*> can fill an Expected<T, std::string>.
  template <typename G>
  constexpr Expected(const unexpected<G>& u) : storage_(std::in_place_index<1>, u.error()) {}
  template <typename G>
  constexpr Expected(unexpected<G>&& u) : storage_(std::in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return storage_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  // Throws std::bad_variant_access when an error is held; check has_value() first.
  constexpr T& value() & { return std::get<0>(storage_); }
  constexpr const T& value() const& { return std::get<0>(storage_); }
  constexpr T&& value() && { return std::get<0>(std::move(storage_)); }
  constexpr T& operator*() & { return value(); }
  constexpr const T& operator*() const& { return value(); }
  constexpr T&& operator*() && { return std::move(*this).value(); }
  constexpr T* operator->() { return &value(); }
  constexpr const T* operator->() const { return &value(); }

  constexpr E& error() & { return std::get<1>(storage_); }
  constexpr const E& error() const& { return std::get<1>(storage_); }
  constexpr E&& error() && { return std::get<1>(std::move(storage_)); }

  // The fallback is converted to T only when no value is held.
  template <typename U>
  constexpr T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> storage_;
};

template <typename E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // Default construction means success, since error_ stays empty.
  constexpr Expected() = default;
  template <typename G>
  constexpr Expected(const unexpected<G>& u) : error_(u.error()) {}
  template <typename G>
  constexpr Expected(unexpected<G>&& u) : error_(std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return !error_.has_value(); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // The assert does nothing when NDEBUG is defined.
  constexpr void value() const { assert(has_value()); }
  // Call this only after has_value() returned false.
  constexpr E& error() & { return *error_; }
  constexpr const E& error() const& { return *error_; }
  constexpr E&& error() && { return std::move(*error_); }

 private:
  // Optional, so that E needs no default constructor.
  std::optional<E> error_;
};

}  // namespace hollesmirn
