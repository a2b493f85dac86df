// The background layer's shift four pixels at a time against its form a pixel at a time, byte
// for byte: shifts both ways along each axis, whole pixels (taps of weight 0), shifts past the
// frame's edges, frames whose width is no multiple of four, with and without the workers.
#include "render/environment/layer_shift.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

constexpr uint8_t kShiftLayerTag = static_cast<uint8_t>(PixelLayer::Background);

// Random colours; the layer everywhere but one pixel in `other_every` (HUD, models, the other
// layers), so runs of four mix pixels the shift writes and pixels it leaves. The corners are of
// the layer: a shift past the edges then still changes the frame.
test::RgbaFrame shift_frame(uint32_t width, uint32_t height, uint32_t scale, uint32_t other_every,
                            uint32_t seed) {
  test::RgbaFrame f = test::random_frame(width, height, scale, seed);
  std::mt19937 random(seed * 31 + 7);
  for (uint8_t& tag : f.frame.layer_tags) {
    tag = random() % other_every == 0 ? static_cast<uint8_t>(random() % 6) : kShiftLayerTag;
  }
  const uint32_t w = f.width(), h = f.height();
  for (const size_t corner : {size_t{0}, size_t{w} - 1, size_t{h - 1} * w, size_t{h} * w - 1})
    f.frame.layer_tags[corner] = kShiftLayerTag;
  return f;
}

TEST(LayerShift, FourAtATimeGivesTheBytesOfThePixelForm) {
  struct Size {
    uint32_t width, height, scale, other_every;
  };
  // The last is large enough for the bands on the workers.
  constexpr Size kSizes[] = {{37, 23, 1, 5}, {29, 17, 3, 3}, {16, 12, 4, 1000}, {61, 160, 4, 9}};
  const std::array<float, 2> kShifts[] = {
      {0.25F, 0.1F}, {-0.3F, 0.6F}, {0.7F, -0.9F},   {1, 0},      {-1, -1},    {0, 2.5F},
      {3.2F, -3.2F}, {0.5F, 0},     {-0.01F, 0.99F}, {100, -100}, {-100, 100}, {0.125F, -0.125F}};
  RowWorkers workers;
  workers.set_worker_count(3);
  uint32_t seed = 1;
  for (const Size& size : kSizes) {
    for (const std::array<float, 2>& shift : kShifts) {
      const test::RgbaFrame source =
          shift_frame(size.width, size.height, size.scale, size.other_every, ++seed);
      for (RowWorkers* pool : {static_cast<RowWorkers*>(nullptr), &workers}) {
        test::RgbaFrame plain = source, fast = source;
        shift_background_layer_reference(shift, plain.frame, size.scale, plain.rgba, pool);
        shift_background_layer(shift, fast.frame, size.scale, fast.rgba, pool);
        const std::string name = std::to_string(size.width) + " x " + std::to_string(size.height) +
                                 " at scale " + std::to_string(size.scale) + ", shift " +
                                 std::to_string(shift[0]) + ", " + std::to_string(shift[1]) +
                                 (pool != nullptr ? " on the workers" : "");
        EXPECT_NE(plain.rgba, source.rgba) << name;
        EXPECT_EQ(fast.rgba, plain.rgba) << name;
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render
