#pragma once
// A share of an object that the program hangs on one of core's records: the viewer's state
// on a live session, a side channel's queues on the session's control record. Core keeps the
// object alive with the record and never looks inside. Each record names its slot by a tag
// that core only declares; the program binds each tag to one of its types, once:
//
//   template <> struct core::util::AttachedType<core::broker::SessionControl::ChatTag> {
//     using type = ChatSlot;
//   };
//
// Every read and write of the slot then uses that type, so a wrong type does not compile and
// core needs to know none of the program's types.

#include <concepts>
#include <cstddef>
#include <memory>
#include <utility>

namespace hollesmirn::core::util {

// Left undefined: the program specialises it for each tag it uses.
template <typename Slot>
struct AttachedType;

template <typename Slot>
using AttachedTypeOf = typename AttachedType<Slot>::type;

// `T` is the type the program bound to `Slot`. (A concept, not an alias in the constructor's
// constraint: clang 14 would look the alias up when core's record is declared.)
template <typename T, typename Slot>
concept AttachedAs = std::same_as<T, AttachedTypeOf<Slot>>;

template <typename Slot>
class Attachment {
 public:
  Attachment() = default;
  Attachment(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): empty, as a null share
  template <AttachedAs<Slot> T>
  Attachment(std::shared_ptr<T> content)  // NOLINT(google-explicit-constructor): a share
      : content_(std::move(content)) {}

  // The attached object; null when empty. (The return type is deduced so that core can hold
  // an attachment whose tag the program has not bound.)
  [[nodiscard]] auto get() const {
    return std::static_pointer_cast<AttachedTypeOf<Slot>>(content_);
  }

  [[nodiscard]] bool empty() const { return content_ == nullptr; }
  explicit operator bool() const { return !empty(); }

 private:
  std::shared_ptr<void> content_;  // always a share of an AttachedTypeOf<Slot>
};

}  // namespace hollesmirn::core::util
