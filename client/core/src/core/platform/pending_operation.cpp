/*
 * Keeps weak references to live pending operations for each execution context, keyed by address,
 * so that shutdown can abandon them.
 */
#include "core/platform/pending_operation.hpp"

#include <vector>

namespace hollesmirn::core::platform::detail {

// Definition of the service id that asio::use_service needs.
asio::execution_context::id PendingOperations::id;

PendingOperations::PendingOperations(asio::execution_context& context)
    : asio::execution_context::service(context) {}

bool PendingOperations::add(const std::shared_ptr<Abandonable>& operation) {
  std::lock_guard lock(mutex_);
  // After shutdown nothing is registered, so no later operation is left unabandoned.
  if (shut_down_) return false;
  operations_.emplace(operation.get(), operation);
  return true;
}

void PendingOperations::remove(const Abandonable* operation) {
  std::lock_guard lock(mutex_);
  operations_.erase(operation);
}

void PendingOperations::shutdown() {
  std::vector<std::shared_ptr<Abandonable>> live;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (auto& entry : operations_) {
      // Expired entries are skipped. Live operations are held strongly, so none is destroyed while
      // abandon runs.
      if (auto operation = entry.second.lock()) live.push_back(std::move(operation));
    }
    operations_.clear();
  }
  // Dropping a handler may destroy a coroutine frame that touches other primitives, so no
  // lock is held here.
  for (auto& operation : live) operation->abandon();
}

}  // namespace hollesmirn::core::platform::detail
