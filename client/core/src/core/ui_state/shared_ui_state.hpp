#pragma once
// One mutex guarding one UiPhase, shared by the UI thread and every background task.
// The UI thread holds the lock for a whole frame's drawing: the screen, or the session's
// windows, read and edit the phase in place under it. So a background task may wait a frame
// for it, and locks only for one short step (copy, replace, or an in-place edit after
// checking the variant), never across a sleep, a request or a wait on another task; and
// nothing drawn under the lock waits for a task that takes it.

#include <memory>
#include <mutex>
#include <utility>

#include "core/ui_state/ui_phase.hpp"

namespace hollesmirn::core::ui_state {

class SharedUiState {
 public:
  explicit SharedUiState(UiPhase initial = UiPhase{})
      : cell_(std::make_shared<Cell>(std::move(initial))) {}

  // Access to the phase while the guard lives.
  class Guard {
   public:
    UiPhase& operator*() const { return *phase_; }
    UiPhase* operator->() const { return phase_; }

   private:
    friend class SharedUiState;
    Guard(std::mutex& mutex, UiPhase& phase) : lock_(mutex), phase_(&phase) {}
    std::unique_lock<std::mutex> lock_;
    UiPhase* phase_;
  };

  [[nodiscard]] Guard lock() const { return Guard(cell_->mutex, cell_->phase); }

  // Replaces the whole phase, whatever it is; the old value is released under the lock.
  void replace(UiPhase next) const {
    auto guard = lock();
    *guard = std::move(next);
  }

  // A copy of the current phase.
  [[nodiscard]] UiPhase snapshot() const { return *lock(); }

 private:
  struct Cell {
    explicit Cell(UiPhase initial) : phase(std::move(initial)) {}
    std::mutex mutex;
    UiPhase phase;
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace hollesmirn::core::ui_state
