#pragma once
// One mutex guarding one UiPhase, shared by the UI thread and every background task.
// The UI thread holds the lock for a whole frame's drawing: the screen, or the session's
// windows, read and edit the phase in place under it. So a background task may wait a frame
// for it, and locks only for one short step (copy, replace, or an in-place edit after
// checking the variant), never across a sleep, a request or a wait on another task; and
// nothing drawn under the lock waits for a task that takes it.
//
// Nobody polls the phase. A replacement, and an in-place edit that moves to another variant,
// count as a change and wake whoever waits for one (the request watcher). A step through
// lock() also calls the change listener (the frame loop's wake), so what a background task
// wrote is drawn at once; the frame's own access, and readers that change nothing, go through
// lock_quiet(), which calls no listener (the frame that edits the phase is already drawing it).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

#include "core/ui_state/ui_phase.hpp"

namespace hollesmirn::core::ui_state {

class SharedUiState {
  struct Cell;

 public:
  explicit SharedUiState(UiPhase initial = UiPhase{})
      : cell_(std::make_shared<Cell>(std::move(initial))) {}

  // Access to the phase while the guard lives.
  class Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

    UiPhase& operator*() const { return cell_->phase; }
    UiPhase* operator->() const { return &cell_->phase; }

   private:
    friend class SharedUiState;
    Guard(Cell& cell, bool tells_listener);
    Cell* cell_;
    std::unique_lock<std::mutex> lock_;
    std::size_t variant_at_start_;
    std::uint64_t changes_at_start_;
    bool tells_listener_;
  };

  // A step that may change what the screen shows.
  [[nodiscard]] Guard lock() const { return Guard(*cell_, true); }
  // The frame's own access (UI thread), or a look that changes nothing.
  [[nodiscard]] Guard lock_quiet() const { return Guard(*cell_, false); }

  // Replaces the whole phase, whatever it is; the old value is released under the lock.
  void replace(UiPhase next) const {
    auto guard = lock();
    *guard = std::move(next);
    ++cell_->changes;
  }

  // A copy of the current phase.
  [[nodiscard]] UiPhase snapshot() const { return *lock_quiet(); }

  // How many changes the phase has seen; compare with wait_for_change.
  [[nodiscard]] std::uint64_t changes() const {
    const std::lock_guard held(cell_->mutex);
    return cell_->changes;
  }
  // Returns once the count of changes is no longer `seen`, or `stop` was requested.
  void wait_for_change(std::uint64_t seen, std::stop_token stop) const;

  // Called on the thread that made the change, after the lock is let go; set once, before
  // background work starts. It must not lock the phase.
  void set_change_listener(std::function<void()> listener) const;

 private:
  struct Cell {
    explicit Cell(UiPhase initial) : phase(std::move(initial)) {}
    // Held by every guard; the listener is called after it is let go.
    std::mutex mutex;
    UiPhase phase;
    std::uint64_t changes = 0;
    std::condition_variable_any changed;
    std::function<void()> listener;
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace hollesmirn::core::ui_state
