#include "render/environment/environment_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/environment/environment_colour.h"
#include "render/environment/environment_pixels.h"
#include "render/environment/layer_shift.h"

namespace zorvane::render {
namespace {

constexpr uint8_t kLayerTwo = static_cast<uint8_t>(PixelLayer::Background);
constexpr uint8_t kHud = static_cast<uint8_t>(PixelLayer::Overlay);
constexpr uint8_t kModel = static_cast<uint8_t>(PixelLayer::Model);

// A frame whose every pixel is palette index `index` on background layer 2, with an RGBA
// picture where each pixel's channels come from its position.
struct TestFrame {
  Framebuffer frame;
  std::vector<uint8_t> rgba;

  TestFrame(uint32_t width, uint32_t height, uint32_t scale = 1, uint8_t index = 1)
      : frame(width, height, scale) {
    frame.enable_layer_tags(true);
    std::fill(frame.layer_tags.begin(), frame.layer_tags.end(), kLayerTwo);
    std::fill(frame.pixels.begin(), frame.pixels.end(), index);
    rgba.resize(size_t{frame.width} * frame.height * 4);
    for (uint32_t y = 0; y < frame.height; ++y) {
      for (uint32_t x = 0; x < frame.width; ++x) {
        uint8_t* p = pixel(x, y);
        p[0] = static_cast<uint8_t>(x * 7 + y);
        p[1] = static_cast<uint8_t>(y * 3);
        p[2] = static_cast<uint8_t>(200 - x);
        p[3] = static_cast<uint8_t>(x + y);
      }
    }
  }

  uint8_t* pixel(uint32_t x, uint32_t y) { return rgba.data() + (size_t{y} * frame.width + x) * 4; }
  uint8_t& tag(uint32_t x, uint32_t y) { return frame.layer_tags[size_t{y} * frame.width + x]; }
};

TEST(EnvironmentPass, NothingToDoLeavesTheFrame) {
  TestFrame t(8, 4);
  const std::vector<uint8_t> before = t.rgba;
  EnvironmentEffects off;
  apply_environment(off, t.frame, t.rgba, nullptr);
  EXPECT_EQ(t.rgba, before);

  EnvironmentEffects shifting;
  shifting.layer_shift = {0.5F, 0};
  std::vector<uint8_t> short_frame(before.begin(), before.end() - 4);
  apply_environment(shifting, t.frame, short_frame, nullptr);
  EXPECT_EQ(short_frame, std::vector<uint8_t>(before.begin(), before.end() - 4));

  t.frame.enable_layer_tags(false);
  apply_environment(shifting, t.frame, t.rgba, nullptr);
  EXPECT_EQ(t.rgba, before);
}

TEST(EnvironmentPass, HalfPixelShiftAveragesWithTheRightNeighbourOnTheLayerOnly) {
  TestFrame t(6, 3, 2);  // scale 2: half a logical pixel is one physical pixel
  t.tag(4, 1) = kModel;
  const TestFrame before = t;
  EnvironmentEffects e;
  e.layer_shift = {0.25F, 0};  // 0.25 logical = 0.5 physical at scale 2
  apply_environment(e, t.frame, t.rgba, nullptr);
  for (uint32_t y = 0; y < t.frame.height; ++y) {
    for (uint32_t x = 0; x < t.frame.width; ++x) {
      TestFrame& b = const_cast<TestFrame&>(before);
      const uint8_t* was = b.pixel(x, y);
      const uint8_t* now = t.pixel(x, y);
      const bool neighbour = x + 1 < t.frame.width && b.tag(x + 1, y) == kLayerTwo;
      for (size_t c = 0; c < 3; ++c) {
        const int expected = b.tag(x, y) != kLayerTwo || !neighbour
                                 ? was[c]
                                 : static_cast<int>((was[c] + was[4 + c]) / 2.0F + 0.5F);
        EXPECT_EQ(now[c], expected) << x << "," << y << " ch " << c;
      }
      EXPECT_EQ(now[3], was[3]);
    }
  }
}

TEST(EnvironmentPass, WaterGridCellsFollowTheCausticsMode) {
  struct Case {
    uint32_t mode, scale, cell;
  };
  const Case cases[] = {{0, 1, 8}, {1, 2, 16}, {2, 1, 6}, {2, 3, 18},
                        {3, 1, 4}, {7, 2, 8},  {0, 0, 8}};
  for (const Case& c : cases) EXPECT_EQ(water_grid_cell(c.mode, c.scale), c.cell) << c.mode;
}

// A 2 x 2 backdrop of one colour.
BackdropImage plain_backdrop(uint32_t word) {
  return BackdropImage{2, 2, {word, word, word, word}, 0};
}

TEST(EnvironmentPass, BackdropReplacesCoveredPixelsClampedAfterTheGain) {
  TestFrame t(8, 4);
  t.tag(3, 2) = kHud;
  const TestFrame before = t;
  const BackdropImage backdrop = plain_backdrop(200 | 100 << 8 | 50 << 16);
  EnvironmentEffects e;
  e.style = 1;
  e.backdrop = &backdrop;
  e.descriptor = {1, 1, 0, 7};  // a two-band picture covering everything
  e.gain = 2;
  apply_environment(e, t.frame, t.rgba, nullptr);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const uint8_t* now = t.pixel(x, y);
      if (x == 3 && y == 2) {
        EXPECT_EQ(std::vector<uint8_t>(now, now + 4),
                  std::vector<uint8_t>(const_cast<TestFrame&>(before).pixel(3, 2),
                                       const_cast<TestFrame&>(before).pixel(3, 2) + 4));
        continue;
      }
      EXPECT_EQ(now[0], 255);
      EXPECT_EQ(now[1], 200);
      EXPECT_EQ(now[2], 100);
    }
  }
}

TEST(EnvironmentPass, GradientAboveTheByteRangeIsClampedNotWrapped) {
  TestFrame t(4, 8);
  EnvironmentEffects e;
  e.kind = 2;
  e.regions[1] = 7;  // a foreground class keeps whatever colour the gradient leaves
  e.horizon_class = 7;
  e.horizon_blend = 1;
  e.horizon_colour_top = {300, 300, 300};
  e.horizon_colour_bottom = {300, 300, 300};
  apply_environment(e, t.frame, t.rgba, nullptr);
  for (size_t i = 0; i < t.rgba.size(); i += 4) {
    EXPECT_EQ(t.rgba[i], 255);
    EXPECT_EQ(t.rgba[i + 2], 255);
  }
}

// Below the horizon an unclassified pixel is ground only when its colour lies near the ground
// gradient's: one far from it stays exactly as it was, one near it takes the gradient colour.
TEST(EnvironmentPass, UnclassifiedPixelOutsideTheGradientBoxStays) {
  TestFrame t(4, 8, 1, 0);
  EnvironmentEffects e;
  e.kind = 3;            // sand: a forced material that recolours every surface pixel
  e.ground_class = 2;    // unclassified pixels below the horizon count as class 2
  e.horizon_offset = 2;  // rows 2 to 7 lie below it
  e.horizon_class = 4;
  e.horizon_blend = 1;
  e.horizon_colour_top = {200, 200, 10};
  e.horizon_colour_bottom = {220, 230, 40};
  uint8_t* near = t.pixel(1, 5);
  near[0] = 210;
  near[1] = 215;
  near[2] = 20;
  const std::vector<uint8_t> before = t.rgba;
  apply_environment(e, t.frame, t.rgba, nullptr);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const size_t i = (size_t{y} * 4 + x) * 4;
      const bool unchanged = std::equal(before.begin() + i, before.begin() + i + 4, &t.rgba[i]);
      if (x == 1 && y == 5) {
        EXPECT_FALSE(unchanged) << "the pixel near the gradient takes it";
      } else {
        EXPECT_TRUE(unchanged) << "pixel " << x << "," << y;
      }
    }
  }
}

shadows::Scene empty_scene() {
  shadows::Scene scene;
  scene.build();
  return scene;
}

TEST(EnvironmentPass, WaterGridBrighterGainNeverDarkens) {
  const shadows::Scene scene = empty_scene();
  EnvironmentEffects e;
  e.kind = 6;
  e.regions[1] = 5;
  e.scene = &scene;
  e.caustics.mode = 2;
  e.caustics.time = 2.5F;
  e.caustics.focal = 40;
  e.caustics.center_x = 24;
  e.caustics.center_y = 16;
  e.caustics.level = 50;
  TestFrame dim(48, 48);
  TestFrame bright = dim;
  double water_ms = -1;
  apply_environment(e, dim.frame, dim.rgba, nullptr, &water_ms);
  EXPECT_GE(water_ms, 0);
  e.gain = 40;
  apply_environment(e, bright.frame, bright.rgba, nullptr);
  size_t saturated = 0;
  for (size_t i = 0; i < dim.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    EXPECT_GE(bright.rgba[i], dim.rgba[i]) << "byte " << i;
    saturated += bright.rgba[i] == 255;
  }
  EXPECT_GT(saturated, 0U);
}

// Mirror test frame: horizon at logical row 0.5, so row y is y rows below it.
struct MirrorCase {
  EnvironmentEffects effects;
  TestFrame frame{4, 210};

  MirrorCase() {
    effects.kind = 1;
    effects.regions[1] = 5;
    effects.horizon_offset = 0.5F;
    // No ripple on row 200: 0.12 x 200.5 + phase = 0.
    effects.phase = -0.12F * 200.5F;
  }

  std::vector<uint8_t> run(bool mirror) {
    EnvironmentEffects e = effects;
    e.water_reflections = mirror;
    TestFrame f = frame;
    apply_environment(e, f.frame, f.rgba, nullptr);
    return f.rgba;
  }
};

TEST(EnvironmentPass, MirrorStrengthAtTheHorizonAndTwoHundredRowsBelow) {
  MirrorCase m;
  const std::vector<uint8_t> plain = m.run(false);
  const std::vector<uint8_t> mirrored = m.run(true);
  const size_t w = 4;
  for (size_t x = 0; x < w; ++x) {
    for (size_t c = 0; c < 4; ++c) EXPECT_EQ(mirrored[x * 4 + c], plain[x * 4 + c]) << "row 0";
    // Row 200 reflects row 0 (its source row lies above the frame) with strength 0.15.
    const size_t at = (200 * w + x) * 4;
    for (size_t c = 0; c < 3; ++c) {
      const float expected = plain[at + c] * (1 - 0.15F) + 0.15F * plain[x * 4 + c];
      EXPECT_EQ(mirrored[at + c], static_cast<uint8_t>(expected + 0.5F)) << x << " ch " << c;
    }
  }
}

TEST(EnvironmentPass, MirrorTakesNothingFromTheHud) {
  MirrorCase m;
  for (uint32_t x = 0; x < 4; ++x) m.frame.tag(x, 0) = kHud;
  const std::vector<uint8_t> plain = m.run(false);
  const std::vector<uint8_t> mirrored = m.run(true);
  for (size_t x = 0; x < 4; ++x) {
    const size_t at = (200 * 4 + x) * 4;
    for (size_t c = 0; c < 4; ++c) EXPECT_EQ(mirrored[at + c], plain[at + c]) << x;
  }
}

TEST(EnvironmentPass, SerialAndParallelGiveIdenticalBytes) {
  TestFrame serial(256, 160);  // 40960 pixels: above the parallel threshold
  for (uint32_t y = 0; y < serial.frame.height; ++y) {
    for (uint32_t x = 0; x < serial.frame.width; ++x) {
      serial.frame.pixels[size_t{y} * serial.frame.width + x] =
          static_cast<uint8_t>((x / 16 + y / 9) % 8);
      if ((x + y) % 23 == 0) serial.tag(x, y) = kHud;
    }
  }
  TestFrame parallel = serial;
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 64 * 32; ++i) words.push_back(i * 2654435761U);
  const BackdropImage backdrop{64, 32, words, 0};
  EnvironmentEffects e;
  e.kind = 1;
  e.style = 3;
  e.motion = 2;
  e.phase = 1.7F;
  e.backdrop = &backdrop;
  e.descriptor = {0.01F, 0.02F, 0.1F, 1};
  e.horizon_offset = 60;
  e.horizon_slope = 0.05F;
  e.layer_shift = {0.3F, -0.2F};
  e.water_reflections = true;
  for (int32_t i = 0; i < 8; ++i) e.regions[i] = i;
  e.ramp[0] = 1;
  for (uint32_t k = 1; k < 16; ++k) e.ramp[k] = k * 0x0F0A05U;
  apply_environment(e, serial.frame, serial.rgba, nullptr);
  RowWorkers workers;
  workers.set_worker_count(3);
  apply_environment(e, parallel.frame, parallel.rgba, &workers);
  EXPECT_EQ(serial.rgba, parallel.rgba);
}

// The layer shift works bands of rows in the direction its taps read from, with the rows past a
// band's end kept aside: shifts up and down, within a row and across several (at scale 4), give
// the same bytes on the workers as on the caller.
TEST(EnvironmentPass, LayerShiftGivesIdenticalBytesOnWorkersBothWays) {
  const std::array<float, 2> shifts[] = {
      {0.3F, -0.6F}, {-0.7F, 0.9F}, {0, 2.5F}, {0.1F, -3.2F}, {0.5F, 0}};
  for (const std::array<float, 2>& shift : shifts) {
    TestFrame serial(64, 48, 4);
    for (uint32_t y = 0; y < serial.frame.height; ++y) {
      for (uint32_t x = 0; x < serial.frame.width; ++x) {
        if ((x + 3 * y) % 29 == 0) serial.tag(x, y) = kHud;
      }
    }
    TestFrame parallel = serial;
    EnvironmentEffects e;
    e.layer_shift = shift;
    apply_environment(e, serial.frame, serial.rgba, nullptr);
    RowWorkers workers;
    workers.set_worker_count(3);
    apply_environment(e, parallel.frame, parallel.rgba, &workers);
    EXPECT_EQ(serial.rgba, parallel.rgba) << shift[0] << ", " << shift[1];
  }
}

// A level, still horizon: the backdrop is drawn in bands of rows that keep their blended picture
// rows, scattered over the workers.
TEST(EnvironmentPass, LevelStillBackdropGivesIdenticalBytesOnWorkers) {
  TestFrame serial(64, 160, 4);  // 640 rows: bands enough for several chunks
  for (uint32_t y = 0; y < serial.frame.height; ++y) {
    for (uint32_t x = 0; x < serial.frame.width; ++x) {
      serial.frame.pixels[size_t{y} * serial.frame.width + x] =
          static_cast<uint8_t>((x / 16 + y / 9) % 8);
      if ((x + y) % 23 == 0) serial.tag(x, y) = kHud;
    }
  }
  TestFrame parallel = serial;
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 96 * 48; ++i) words.push_back(i * 2654435761U);
  const BackdropImage backdrop{96, 48, words, 0};
  EnvironmentEffects e;
  e.kind = 1;
  e.style = 1;
  e.backdrop = &backdrop;
  e.descriptor = {0.01F, 0.005F, 0.1F, 2};
  e.horizon_offset = 60;
  for (int32_t i = 0; i < 8; ++i) e.regions[i] = i;
  apply_environment(e, serial.frame, serial.rgba, nullptr);
  RowWorkers workers;
  workers.set_worker_count(3);
  apply_environment(e, parallel.frame, parallel.rgba, &workers);
  EXPECT_EQ(serial.rgba, parallel.rgba);
}

// Classes 1-6 are coloured as themselves: without the horizon gradient and the water grid each
// background pixel takes environment_colour of its own colour at its own place, also where the
// console's pixels come in runs of one colour (scale 4) and the pass reuses a colour along a run.
// Every surface kind, ground motion and sky style, with a finite horizon and a NaN slope.
TEST(EnvironmentPass, RunsOfOneColourTakeEachPixelsOwnColour) {
  constexpr uint32_t kScale = 4;
  const float slopes[] = {0.04F, std::numeric_limits<float>::quiet_NaN()};
  for (uint32_t kind = 1; kind <= 10; ++kind) {
    for (uint32_t variant = 0; variant <= 3; ++variant) {
      for (const uint32_t style : {0U, 3U}) {
        for (const float slope : slopes) {
          TestFrame t(24, 20, kScale);
          for (uint32_t y = 0; y < t.frame.height; ++y) {
            for (uint32_t x = 0; x < t.frame.width; ++x) {
              const uint32_t lx = x / kScale;
              const uint32_t ly = y / kScale;
              t.frame.pixels[size_t{y} * t.frame.width + x] =
                  static_cast<uint8_t>(1 + (lx / 3 + ly) % 6);
              uint8_t* p = t.pixel(x, y);
              p[0] = static_cast<uint8_t>(lx * 37 + ly * 5);
              p[1] = static_cast<uint8_t>(ly * 29 + 60);
              p[2] = static_cast<uint8_t>(220 - lx * 9);
            }
          }
          EnvironmentEffects e;
          for (int32_t i = 0; i < 8; ++i) e.regions[static_cast<size_t>(i)] = i;
          e.kind = kind;
          e.variant = variant;
          e.style = style;
          e.motion = 2;
          e.phase = 1.3F;
          e.ground_scroll = {21, -7};
          e.horizon_offset = 6;
          e.horizon_slope = slope;
          const TestFrame before = t;
          apply_environment(e, t.frame, t.rgba, nullptr);
          const uint32_t width = t.frame.width;
          for (uint32_t y = 0; y < t.frame.height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
              const uint8_t* in = before.rgba.data() + (size_t{y} * width + x) * 4;
              const int32_t cls = before.frame.pixels[size_t{y} * width + x];
              const LogicalPixel place = logical_pixel(x, y, width, kScale);
              const Rgb colour = environment_colour(
                  {static_cast<float>(in[0]), static_cast<float>(in[1]), static_cast<float>(in[2])},
                  cls, place.x, place.y, e);
              const uint8_t* out = t.pixel(x, y);
              for (size_t c = 0; c < 3; ++c) {
                ASSERT_EQ(out[c], round_channel(colour[c]))
                    << "kind " << kind << " variant " << variant << " style " << style << " slope "
                    << slope << " pixel " << x << "," << y << " channel " << c;
              }
            }
          }
        }
      }
    }
  }
}

// The pass with a layer shift is the shift, then the pass without it: also where the shift leaves
// the pixels an open sky draws over, and where a backdrop's shapes leave some of them uncovered.
TEST(EnvironmentPass, ShiftThenPassWithoutShiftGivesTheSameBytes) {
  struct Case {
    const char* name;
    float code;
    BackdropShapes shapes{};
    uint32_t style = 1;
  };
  const Case cases[] = {
      {.name = "open panorama", .code = 1},
      {.name = "open vertical wrap", .code = 2, .style = 3},
      {.name = "panorama around an ellipse", .code = 1, .shapes = {{{-8, 20, 12, 6}, {}}}},
      {.name = "flat picture", .code = 3, .style = 4},
      {.name = "plain projection 0", .code = 0, .style = 2},
      {.name = "ground disc", .code = 10},
  };
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 40 * 24; ++i) words.push_back(i * 2654435761U | 0xFF000000U);
  const BackdropImage backdrop{40, 24, words, 0};
  for (const Case& c : cases) {
    TestFrame shifted(64, 48, 2);
    for (uint32_t y = 0; y < shifted.frame.height; ++y) {
      for (uint32_t x = 0; x < shifted.frame.width; ++x) {
        shifted.frame.pixels[size_t{y} * shifted.frame.width + x] =
            static_cast<uint8_t>((x / 5 + y / 3) % 9);
        if ((x + 3 * y) % 29 == 0) shifted.tag(x, y) = kHud;
      }
    }
    TestFrame composed = shifted;
    EnvironmentEffects e;
    for (int32_t i = 0; i < 9; ++i) e.regions[static_cast<size_t>(i)] = i % 8;
    e.kind = 1;
    e.style = c.style;
    e.motion = 2;
    e.phase = 0.7F;
    e.backdrop = &backdrop;
    e.descriptor = {0.02F, 0.03F, 0.05F, c.code};
    e.shapes = c.shapes;
    e.horizon_offset = 14;
    e.horizon_slope = 0.03F;
    e.layer_shift = {0.35F, -0.45F};
    e.water_reflections = true;
    apply_environment(e, shifted.frame, shifted.rgba, nullptr);
    shift_background_layer(e.layer_shift, composed.frame, 2, composed.rgba, nullptr);
    e.layer_shift = {0, 0};
    apply_environment(e, composed.frame, composed.rgba, nullptr);
    const auto differ =
        std::mismatch(shifted.rgba.begin(), shifted.rgba.end(), composed.rgba.begin());
    if (differ.first != shifted.rgba.end()) {
      const auto at = static_cast<size_t>(differ.first - shifted.rgba.begin());
      ADD_FAILURE() << c.name << ": pixel " << at / 4 % shifted.frame.width << ","
                    << at / 4 / shifted.frame.width << " channel " << at % 4 << ": "
                    << int{*differ.first} << " against " << int{*differ.second};
    }
  }
}

}  // namespace
}  // namespace zorvane::render
