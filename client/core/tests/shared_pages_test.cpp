// The framebuffer's pages: zero-filled, and, where the system has segments, mappable a second
// time by their id after they were marked for removal, as the X server maps them.
#include "core/platform/shared_pages.hpp"

#include <gtest/gtest.h>

#include <sys/shm.h>

#include <algorithm>
#include <utility>

namespace hollesmirn::core::platform {
namespace {

TEST(SharedPages, ZeroFilledAndMappableByTheirIdWhileOneMappingLasts) {
  SharedPages pages(3 * 4096 + 5);
  ASSERT_EQ(pages.size(), 3U * 4096 + 5);
  EXPECT_TRUE(std::all_of(pages.begin(), pages.end(), [](std::uint8_t b) { return b == 0; }));
  ASSERT_GE(pages.segment_id(), 0) << "no System V segment on this system";
  pages[4100] = 0x5A;

  void* again = shmat(pages.segment_id(), nullptr, SHM_RDONLY);
  ASSERT_NE(again, reinterpret_cast<void*>(-1));
  EXPECT_EQ(static_cast<const std::uint8_t*>(again)[4100], 0x5A);

  // Moved, the pages and their id go along; the other mapping keeps the segment alive.
  const int id = pages.segment_id();
  SharedPages moved = std::move(pages);
  EXPECT_EQ(moved.segment_id(), id);
  moved = SharedPages();
  EXPECT_EQ(static_cast<const std::uint8_t*>(again)[4100], 0x5A);
  shmdt(again);
}

TEST(SharedPages, NothingForZeroBytes) {
  const SharedPages pages(0);
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ(pages.data(), nullptr);
  EXPECT_EQ(pages.segment_id(), -1);
}

}  // namespace
}  // namespace hollesmirn::core::platform
