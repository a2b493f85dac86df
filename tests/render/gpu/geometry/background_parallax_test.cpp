// A stereo eye's layer 2: the horizontal parallax moves the whole layer sideways by whole output
// pixels; a full-width layer goes on past the frame's edges, a windowed one takes its window along.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/render/gpu/geometry/background_kit.h"
#include "tests/render/layers/layer2_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

constexpr uint32_t kParallaxWidth = 640;  // 320 x 224 logical at scale 2
constexpr uint32_t kParallaxHeight = 448;
constexpr uint32_t kParallaxScale = 2;

testing::Picture parallax_layer(const GpuBackgroundSettings& settings) {
  return testing::gpu_layer(zorvane::testing::layer2_state(), settings, kParallaxWidth,
                            kParallaxHeight, kParallaxScale);
}

// Output pixels of `eye` that differ from `mono` moved left by `shift` output pixels; columns
// that come from past the frame are compared with `edge` at the same place.
size_t parallax_differences(const testing::Picture& eye, const testing::Picture& mono, int shift,
                            const testing::Picture& edge) {
  size_t differing = 0;
  for (uint32_t y = 0; y < kParallaxHeight; ++y) {
    for (uint32_t x = 0; x < kParallaxWidth; ++x) {
      const int from = static_cast<int>(x) + shift;
      const bool inside = from >= 0 && from < static_cast<int>(kParallaxWidth);
      const testing::Picture& source = inside ? mono : edge;
      const size_t at = size_t{y} * kParallaxWidth + (inside ? static_cast<uint32_t>(from) : x);
      const size_t here = size_t{y} * kParallaxWidth + x;
      differing += eye.frame.pixels[here] != source.frame.pixels[at] ||
                           eye.frame.layer_tags[here] != source.frame.layer_tags[at]
                       ? 1
                       : 0;
    }
  }
  return differing;
}

class BackgroundParallax : public zorvane::testing::GpuDeviceTest {};

TEST_F(BackgroundParallax, AnEyeSeesTheLayerMovedByItsParallax) {
  const GpuBackgroundSettings full{.mode = 2, .origin_x = 32, .full_width = true, .tag = 2};
  const GpuBackgroundSettings windowed{.mode = 2, .origin_x = 32, .tag = 2};
  const auto with_parallax = [](GpuBackgroundSettings settings, float parallax) {
    settings.stereo_sky_source_x = parallax;
    return settings;
  };
  const auto with_origin = [](GpuBackgroundSettings settings, int32_t origin) {
    settings.origin_x = origin;
    return settings;
  };
  struct Case {
    const char* name;
    GpuBackgroundSettings eye;
    GpuBackgroundSettings mono;
    int shift;  // output pixels
    // What the columns moved in from past the frame show.
    GpuBackgroundSettings edge;
  };
  const Case cases[] = {
      // Three logical columns: exactly the layer drawn with its origin three columns left, the
      // columns past the right edge included.
      {"full width, +3", with_parallax(full, 3.0F), full, 6, with_origin(full, 29)},
      {"full width, -2", with_parallax(full, -2.0F), full, -4, with_origin(full, 34)},
      // Half a logical column is one output pixel at scale 2.
      {"full width, +0.5", with_parallax(full, 0.5F), full, 1, with_parallax(full, 0.5F)},
      {"full width, -2.5", with_parallax(full, -2.5F), full, -5, with_parallax(full, -2.5F)},
      // The 256-column window moves along; past it nothing is drawn, as in the mono frame's
      // last columns.
      {"windowed, +3", with_parallax(windowed, 3.0F), windowed, 6, windowed},
  };
  for (const Case& c : cases) {
    const testing::Picture eye = parallax_layer(c.eye);
    const testing::Picture mono = parallax_layer(c.mono);
    const testing::Picture edge = parallax_layer(c.edge);
    EXPECT_EQ(parallax_differences(eye, mono, c.shift, edge), 0u) << c.name;
    EXPECT_NE(testing::picture_difference(mono, eye, false), "") << c.name;
  }
  // The full-width layer moved by whole logical columns is the layer drawn further left.
  EXPECT_EQ(testing::picture_difference(parallax_layer(with_origin(full, 29)),
                                        parallax_layer(with_parallax(full, 3.0F)), false),
            "");
}

}  // namespace
}  // namespace zorvane::render
