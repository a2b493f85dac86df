// The limits every pass keeps, checked in 64 bits, and dispatches laid out in rows.
#include "render/gpu/device/gpu_limits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

struct LayoutCase {
  uint64_t groups;
  uint32_t x;
  uint32_t y;
};

// The rows are the groups divided by 65535, rounded up, and the width is the groups divided by the
// rows, rounded up. For 196606 groups that gives 4 rows of 49152, which hold 196608, two more than
// asked.
TEST(DispatchLayout, LaysLargeCountsOutInRowsThatHoldThemAll) {
  const LayoutCase cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {65535, 65535, 1},
      {65536, 32768, 2},
      {65535ull * 3 + 1, 49152, 4},
      {65535ull * 65535, 65535, 65535},
  };
  for (const LayoutCase& c : cases) {
    const DispatchLayout layout = dispatch_layout(c.groups);
    EXPECT_EQ(layout.x, c.x) << c.groups;
    EXPECT_EQ(layout.y, c.y) << c.groups;
    EXPECT_LE(layout.x, kMaxDispatchGroups);
    EXPECT_GE(uint64_t{layout.x} * layout.y, c.groups);
    // With zero groups y is 0 and y - 1 would wrap, so the check that one row fewer is too small
    // is kept to layouts of several rows.
    if (layout.y > 1) {
      EXPECT_LT(uint64_t{layout.x} * (layout.y - 1), c.groups);
    }
  }
  EXPECT_THAT([] { dispatch_layout(65535ull * 65535 + 1); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("dispatch of 4294836226 work groups exceeds the device limit")));
}

// The last case shows that the count stays 64 bits wide and is not cut to 32.
TEST(WorkGroups, RoundUp) {
  EXPECT_EQ(work_groups(0, 64), 0u);
  EXPECT_EQ(work_groups(1, 64), 1u);
  EXPECT_EQ(work_groups(64, 64), 1u);
  EXPECT_EQ(work_groups(65, 64), 2u);
  EXPECT_EQ(work_groups(UINT64_MAX, 1), UINT64_MAX);
}

// 32 Mi elements of 4 bytes are exactly 134217728 bytes, and one element more is refused. A
// product past 64 bits has its own message, since its size cannot be printed. Zero elements throw
// too, unlike a zero count in work_groups.
TEST(StorageBindingBytes, AllowsUpTo128MiBOfOneBinding) {
  EXPECT_EQ(storage_binding_bytes(1, 4, "mask"), 4u);
  EXPECT_EQ(storage_binding_bytes(32u << 20, 4, "mask"), 128u << 20);
  EXPECT_THAT([] { storage_binding_bytes((32u << 20) + 1, 4, "mask"); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("mask needs 134217732 bytes, more than one storage binding holds "
                        "(134217728)")));
  EXPECT_THAT([] { storage_binding_bytes(UINT64_MAX / 2, 4, "spans"); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("spans needs more than 2^64 bytes, more than one storage binding holds "
                        "(134217728)")));
  EXPECT_THROW(storage_binding_bytes(0, 4, "empty"), std::invalid_argument);
}

}  // namespace
}  // namespace zorvane::render
