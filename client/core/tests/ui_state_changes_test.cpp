// The screen state's change signal: what wakes the request watcher and what calls the frame
// loop's listener, and that the frame's own access calls nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::core::ui_state {
namespace {

TEST(SharedUiStateChanges, AReplacementOrAnotherVariantCountsAndEditsInPlaceDoNot) {
  SharedUiState ui;
  int told = 0;
  ui.set_change_listener([&] { ++told; });

  const std::uint64_t start = ui.changes();
  ui.lock()->get_if<UiPhase::Login>()->username = "ada";  // a task's edit in place
  EXPECT_EQ(ui.changes(), start);
  EXPECT_EQ(told, 1);  // shown at once all the same

  ui.lock_quiet()->get_if<UiPhase::Login>()->password = "typed";  // the frame's own edit
  EXPECT_EQ(ui.changes(), start);
  EXPECT_EQ(told, 1);

  *ui.lock_quiet() = UiPhase::Connecting{};  // the frame moves to another variant
  EXPECT_EQ(ui.changes(), start + 1);
  EXPECT_EQ(told, 1);

  ui.replace(UiPhase::Connecting{});  // the same variant again, replaced whole
  EXPECT_EQ(ui.changes(), start + 2);
  EXPECT_EQ(told, 2);
}

TEST(SharedUiStateChanges, AWaiterWakesOnAChangeFromAnotherThreadOrOnStop) {
  SharedUiState ui;
  const std::uint64_t seen = ui.changes();
  // Asleep yet or not, the waiter must wake; the writer's pause makes asleep the likely case,
  // and no state of the waiter's can be waited for from outside.
  std::thread writer([ui] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ui.replace(UiPhase::Connecting{});
  });
  ui.wait_for_change(seen, {});
  EXPECT_TRUE(ui.snapshot().is<UiPhase::Connecting>());
  writer.join();

  // A change that landed before the wait began is not slept through.
  ui.replace(UiPhase::SignedOut{"gone"});
  ui.wait_for_change(seen + 1, {});

  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.request_stop();
  });
  ui.wait_for_change(ui.changes(), stop.get_token());
  stopper.join();
}

}  // namespace
}  // namespace hollesmirn::core::ui_state
