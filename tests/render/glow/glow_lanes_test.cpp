// The light passes' fast forms against their plain forms, byte for byte, on frames of random
// colours and tags at several scales (cell and frame sizes that do not divide evenly), at every
// level combination, with and without the pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/glow/bloom.h"
#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::RgbaFrame;

struct Size {
  uint32_t logical_width, logical_height, scale;
};

// Scale 1 (cells of 2), 3 (cells of 6, a partial last cell) and 4; one frame large enough for
// the pool's thresholds.
constexpr Size kSizes[] = {{37, 23, 1}, {29, 17, 3}, {40, 30, 4}, {140, 130, 4}};

// A random frame with the brightness spread so that the soft threshold's knee is crossed.
RgbaFrame lit_frame(const Size& s, uint32_t seed) {
  RgbaFrame f = test::random_frame(s.logical_width, s.logical_height, s.scale, seed);
  return f;
}

TEST(GlowLanes, BloomMatchesThePlainForm) {
  RowWorkers workers;
  workers.set_worker_count(3);
  for (const Size& size : kSizes) {
    for (uint8_t model = 0; model <= 3; ++model) {
      for (uint8_t world = 0; world <= 3; ++world) {
        const RgbaFrame source = lit_frame(size, model * 4u + world + size.scale);
        RgbaFrame plain = source, fast = source, pooled = source;
        BloomPass a, b, c;
        a.apply_reference(model, world, plain.frame, plain.rgba, nullptr);
        b.apply(model, world, fast.frame, fast.rgba, nullptr);
        c.apply(model, world, pooled.frame, pooled.rgba, &workers);
        // Twice on one pass object: the kept tables and grids give the same result.
        RgbaFrame again = source;
        b.apply(model, world, again.frame, again.rgba, nullptr);
        const std::string name = std::to_string(size.logical_width) + " at scale " +
                                 std::to_string(size.scale) + " levels " + std::to_string(model) +
                                 "," + std::to_string(world);
        EXPECT_EQ(fast.rgba, plain.rgba) << name;
        EXPECT_EQ(pooled.rgba, plain.rgba) << name << " with the pool";
        EXPECT_EQ(again.rgba, plain.rgba) << name << " again";
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render
