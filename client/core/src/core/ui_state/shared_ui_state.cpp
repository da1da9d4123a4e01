/*
 * Guard holds the cell's mutex and remembers the variant index and change count at its start. On
 * destruction it counts a switch of variant as a change, lets the lock go, and only then wakes the
 * waiters and calls the listener.
 */
#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::core::ui_state {

SharedUiState::Guard::Guard(Cell& cell, bool tells_listener)
    : cell_(&cell),
      lock_(cell.mutex),
      variant_at_start_(cell.phase.value.index()),
      changes_at_start_(cell.changes),
      tells_listener_(tells_listener) {}

SharedUiState::Guard::~Guard() {
  // For example, moving Login to Connecting in place counts as a change, while editing a password
  // inside Login does not.
  if (cell_->phase.value.index() != variant_at_start_) ++cell_->changes;
  // replace() raises the count itself, and that change is seen here too.
  const bool changed = cell_->changes != changes_at_start_;
  // Set once before any background work, so it can be read here and called unlocked.
  const std::function<void()>* listener =
      tells_listener_ && cell_->listener ? &cell_->listener : nullptr;
  // Unlocking first means woken waiters do not block on the mutex, and the listener runs unlocked.
  lock_.unlock();
  if (changed) cell_->changed.notify_all();
  if (listener != nullptr) (*listener)();
}

void SharedUiState::wait_for_change(std::uint64_t seen, std::stop_token stop) const {
  std::unique_lock held(cell_->mutex);
  // Returns on a stop request as well, through the stop_token overload of condition_variable_any.
  cell_->changed.wait(held, stop, [&] { return cell_->changes != seen; });
}

void SharedUiState::set_change_listener(std::function<void()> listener) const {
  const std::lock_guard held(cell_->mutex);
  cell_->listener = std::move(listener);
}

}  // namespace hollesmirn::core::ui_state
