// The live session's shared record: fresh values, one-shot paste requests, sticky flags.

#include <gtest/gtest.h>

#include "broker/session_control.hpp"

namespace hollesmirn::core {
namespace {

TEST(SessionControl, FreshRecordFlagsAndSlots) {
  const SessionResponseBody answer{"s-1", "cap", "mux:443", true, 42};
  auto control = SessionControl::create("https://b.example//", "B", answer);
  EXPECT_EQ(control->server, "https://b.example//");
  EXPECT_EQ(control->credentials(), answer);
  EXPECT_FALSE(control->stop->load());
  EXPECT_FALSE(control->closing->load());
  EXPECT_TRUE(control->clipboard_sync->load());
  EXPECT_EQ(control->transfer.get(), nullptr);
  EXPECT_EQ(control->print.get(), nullptr);
  EXPECT_EQ(control->chat.get(), nullptr);

  // Two requests before the bridge looks are served once.
  control->paste_requested->store(true);
  control->paste_requested->store(true);
  EXPECT_TRUE(control->take_paste_request());
  EXPECT_FALSE(control->take_paste_request());

  // A thread may keep one flag without the record.
  const SharedFlag stop = control->stop;
  control.reset();
  stop->store(true);
  EXPECT_TRUE(stop->load());
}

TEST(SessionControl, CredentialsAreReplacedWhole) {
  auto control = SessionControl::create("s", "B", {"s-1", "cap-1", "m:1", false, 1});
  const SessionResponseBody next{"s-2", "cap-2", "m:2", true, 2};
  control->replace_credentials(next);
  EXPECT_EQ(control->credentials(), next);
}

}  // namespace
}  // namespace hollesmirn::core
