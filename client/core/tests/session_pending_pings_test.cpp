/*
 * Tests PendingPings. Recording 33 pings keeps 32 and evicts the smallest id, and take hands out a
 * ping's send time once and then forgets it.
 */
#include <gtest/gtest.h>

#include "core/session/pending_pings.hpp"

namespace hollesmirn::core::session {
namespace {

TEST(PendingPingsTest, KeepsTheNewest32AndHandsEachOutOnce) {
  PendingPings pings;
  const auto t0 = PendingPings::Clock::now();
  for (std::uint64_t n = 1; n <= 33; ++n) pings.record(n, t0 + std::chrono::milliseconds(n));
  EXPECT_EQ(pings.size(), 32u);
  EXPECT_FALSE(pings.take(1));  // evicted as the smallest of 33
  auto sent = pings.take(2);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, t0 + std::chrono::milliseconds(2));
  EXPECT_FALSE(pings.take(2));
  EXPECT_TRUE(pings.contains(33));
}

}  // namespace
}  // namespace hollesmirn::core::session
