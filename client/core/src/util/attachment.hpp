#pragma once
// A share of an object that the program hangs on one of core's records: the viewer's state
// on a live session, a side channel's queues on the session's control record. Core keeps the
// object alive with the record and never looks inside; only the type it was made from gets
// it back, so core needs to know none of the program's types.

#include <any>
#include <cstddef>
#include <memory>
#include <utility>

namespace hollesmirn::core {

class Attachment {
 public:
  Attachment() = default;
  Attachment(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): empty, as a null share
  template <typename T>
  Attachment(std::shared_ptr<T> content) {  // NOLINT(google-explicit-constructor): a share
    if (content) content_ = std::move(content);
  }

  // The object when it was attached as a `T`; null when empty or of another type.
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    const auto* held = std::any_cast<std::shared_ptr<T>>(&content_);
    return held ? *held : nullptr;
  }

  [[nodiscard]] bool empty() const { return !content_.has_value(); }
  explicit operator bool() const { return !empty(); }

 private:
  std::any content_;
};

}  // namespace hollesmirn::core
