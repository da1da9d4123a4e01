// The live session's shared record: fresh values, one-shot paste requests, sticky flags.

#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <type_traits>
#include <utility>

#include "core/broker/session_control.hpp"

namespace hollesmirn::core::broker {
namespace {

TEST(SessionControl, FreshRecordFlagsAndSlots) {
  const SessionResponseBody answer{"s-1", "cap", "mux:443", true, 42};
  auto control = SessionControl::create("https://b.example//", "B", answer);
  EXPECT_EQ(control->server, "https://b.example//");
  EXPECT_EQ(control->credentials(), answer);
  EXPECT_FALSE(control->stop->load());
  EXPECT_FALSE(control->closing->load());
  EXPECT_TRUE(control->clipboard_sync->load());
  EXPECT_TRUE(control->transfer.empty());
  EXPECT_TRUE(control->print.empty());
  EXPECT_TRUE(control->chat.empty());

  // Two requests before the bridge looks are served once.
  control->paste_requested->store(true);
  control->paste_requested->store(true);
  EXPECT_TRUE(control->take_paste_request());
  EXPECT_FALSE(control->take_paste_request());

  // A request asked for also wakes the bridge, which may be sleeping.
  const int wake = control->clipboard_wake->descriptor();
  ASSERT_GE(wake, 0);
  pollfd woken{wake, POLLIN, 0};
  EXPECT_EQ(poll(&woken, 1, 0), 0);
  control->request_paste();
  EXPECT_EQ(poll(&woken, 1, 0), 1);
  EXPECT_TRUE(control->take_paste_request());
  control->clipboard_wake->clear();
  EXPECT_EQ(poll(&woken, 1, 0), 0);

  // A stop sets the flag the threads read and the latch the stop task awaits.
  EXPECT_FALSE(control->stop_asked.is_set());
  control->request_stop();
  EXPECT_TRUE(control->stop->load());
  EXPECT_TRUE(control->stop_asked.is_set());

  // A thread may keep one flag without the record.
  const SharedFlag closing = control->closing;
  control.reset();
  closing->store(true);
  EXPECT_TRUE(closing->load());
}

// A program binds each slot to one of its types; here two stand-ins.
struct Queues {
  int id = 0;
};
struct OtherQueues {};

}  // namespace
}  // namespace hollesmirn::core::broker

namespace hollesmirn::core::util {

template <>
struct AttachedType<broker::SessionControl::ChatTag> {
  using type = broker::Queues;
};
template <>
struct AttachedType<broker::SessionControl::PrintTag> {
  using type = broker::OtherQueues;
};

}  // namespace hollesmirn::core::util

namespace hollesmirn::core::broker {
namespace {

template <typename Slot, typename T>
concept Installs = requires(SessionSlot<Slot>& slot, std::shared_ptr<T> content) {
  slot.install(content);
};

// The program's objects go in and come back only as the type bound to the slot: any other
// type, a const one or another slot's type, does not compile.
static_assert(Installs<SessionControl::ChatTag, Queues>);
static_assert(!Installs<SessionControl::ChatTag, OtherQueues>);
static_assert(!Installs<SessionControl::ChatTag, const Queues>);
static_assert(Installs<SessionControl::PrintTag, OtherQueues>);
static_assert(
    std::is_same_v<decltype(std::declval<const SessionSlot<SessionControl::ChatTag>&>().get()),
                   std::shared_ptr<Queues>>);

TEST(SessionControl, SlotsHandBackTheAttachedObject) {
  auto control = SessionControl::create("s", "B", {});
  const auto queues = std::make_shared<Queues>(Queues{7});
  control->chat.install(queues);
  EXPECT_FALSE(control->chat.empty());
  EXPECT_EQ(control->chat.get(), queues);
  EXPECT_EQ(control->chat.get()->id, 7);
  EXPECT_EQ(control->print.get(), nullptr);

  // A null share leaves the slot empty, as does clearing it.
  control->print.install(std::shared_ptr<OtherQueues>());
  EXPECT_TRUE(control->print.empty());
  control->chat.install(nullptr);
  EXPECT_TRUE(control->chat.empty());
  EXPECT_EQ(control->chat.get(), nullptr);
  EXPECT_EQ(queues.use_count(), 1);
}

TEST(SessionControl, CredentialsAreReplacedWhole) {
  auto control = SessionControl::create("s", "B", {"s-1", "cap-1", "m:1", false, 1});
  const SessionResponseBody next{"s-2", "cap-2", "m:2", true, 2};
  control->replace_credentials(next);
  EXPECT_EQ(control->credentials(), next);
}

}  // namespace
}  // namespace hollesmirn::core::broker
