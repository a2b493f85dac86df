// A list of 600,000 commands drawn with GPU-built bins: the bin stages that run 8 threads a
// command need 75,000 work groups, more than one dispatch dimension holds, so they are laid out
// in rows. The picture equals the CPU replay exactly.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

class LargeList : public zorvane::testing::GpuDeviceTest {};

TEST_F(LargeList, SixHundredThousandCommandsWithGpuBinsEqualTheReplay) {
  constexpr uint32_t kWidth = 256;
  constexpr uint32_t kHeight = 128;
  constexpr uint32_t kCommands = 600000;
  RasterCommands list(kWidth, kHeight);
  list.commands.reserve(kCommands);
  uint32_t state = 12345;
  const auto next = [&state](uint32_t limit) {
    state = state * 1664525U + 1013904223U;
    return (state >> 8) % limit;
  };
  for (uint32_t i = 0; i < kCommands; ++i) {
    const auto left = static_cast<int32_t>(next(kWidth));
    const auto top = static_cast<int32_t>(next(kHeight));
    RasterCommand c{.left = left,
                    .top = top,
                    .right = left + 1 + static_cast<int32_t>(next(3)),
                    .bottom = top + 1 + static_cast<int32_t>(next(2)),
                    .even = 1 + next(255),
                    .odd = 1 + next(255),
                    .dither = next(4) == 0 ? 1U : 0U,
                    .tag = next(6)};
    list.add(c);
  }
  ASSERT_EQ(list.commands.size(), kCommands);
  zorvane::testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_GPU_BINS", "1");
  const testing::Picture drawn = testing::rendered(testing::command_raster(), list, 2, false);
  EXPECT_EQ(testing::picture_difference(testing::replayed(list, 2), drawn, false), "");
}

}  // namespace
}  // namespace zorvane::render
