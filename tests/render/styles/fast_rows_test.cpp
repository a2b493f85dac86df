// The fast rows of apply_effect against the plain form, pixel by pixel, for every style id: on
// frames whose widths are not multiples of the row kernels' groups, at scales 1 to 4, with both
// classes, HUD and every tag, at the strengths' edge cases, with and without the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "render/styles/frame_styles.h"
#include "render/styles/special_fx.h"
#include "render/styles/style_frame.h"
#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::RgbaFrame;

// Styles whose fast form replaces a library call or a float mix by an approximation: they may
// differ by 1.
bool approximated(uint8_t id) {
  return id == effect_id(Effect::kArcLightning) || id == effect_id(Effect::kHyperspace) ||
         id == effect_id(Effect::kFrostGrowth) || id == effect_id(Effect::kHeatWake) ||
         id == effect_id(Effect::kGravityLens);
}

// The first difference beyond `tolerance`, or an empty string.
std::string difference(const std::vector<uint8_t>& fast, const std::vector<uint8_t>& plain,
                       uint32_t width, int tolerance) {
  for (size_t i = 0; i < plain.size(); ++i) {
    if (std::abs(int{fast[i]} - int{plain[i]}) > tolerance) {
      const size_t pixel = i / 4;
      return "pixel (" + std::to_string(pixel % width) + ", " + std::to_string(pixel / width) +
             ") channel " + std::to_string(i % 4) + ": fast " + std::to_string(fast[i]) +
             ", plain " + std::to_string(plain[i]);
    }
  }
  return {};
}

int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int{a[i]} - int{b[i]}));
  return most;
}

struct Fixture {
  uint32_t logical_width, logical_height, scale;
  uint8_t model_strength, world_strength;
  float time;
};

// Frames of random colours and tags; the strengths' edge cases (1, 99, 100, above 100, one class
// at 0); times at 0 and later; a frame narrower than the kernels' groups, one wider than the
// per-call tables and one of a scale past the padded neighbourhoods (both take the plain rows).
constexpr Fixture kFixtures[] = {
    {37, 29, 1, 100, 100, 0.0f}, {61, 21, 1, 1, 99, 2.75f},   {23, 19, 2, 250, 37, 1.5f},
    {40, 28, 4, 100, 0, 7.25f},  {19, 17, 3, 0, 100, 0.5f},   {9, 40, 2, 50, 100, 11.0f},
    {7, 5, 2, 100, 100, 0.25f},  {8200, 2, 1, 100, 60, 1.0f}, {3, 2, 17, 100, 100, 0.75f},
};

TEST(FastStyleRows, MatchThePlainFormForEveryStyle) {
  RowWorkers workers;
  workers.set_worker_count(3);
  std::vector<int> most(94, 0);
  for (uint32_t id = 0; id < 94; ++id) {
    const int tolerance = approximated(static_cast<uint8_t>(id)) ? 1 : 0;
    for (const Fixture& c : kFixtures) {
      const RgbaFrame source =
          test::random_frame(c.logical_width, c.logical_height, c.scale, id * 31 + c.logical_width);
      // Model pixels take the style, world pixels the same style or, on odd fixtures, the next.
      const auto model = static_cast<Effect>(id);
      const auto world = static_cast<Effect>(c.logical_width % 2 == 0 ? id : (id + 1) % 94);
      RgbaFrame plain = source, fast = source, pooled = source;
      std::vector<uint8_t> scratch;
      apply_effect_reference(model, plain.frame, plain.rgba, scratch, c.model_strength, world,
                             c.world_strength, c.time);
      apply_effect(model, fast.frame, fast.rgba, scratch, c.model_strength, world, c.world_strength,
                   c.time);
      apply_effect(model, pooled.frame, pooled.rgba, scratch, c.model_strength, world,
                   c.world_strength, c.time, &workers);
      const std::string name = std::string(effect_names[id < kEffectCount ? id : 0]) + " " +
                               std::to_string(id) + " on " + std::to_string(c.logical_width) +
                               " x " + std::to_string(c.logical_height) + " at scale " +
                               std::to_string(c.scale) + ": ";
      if (tolerance != 0) {
        most[id] = std::max(most[id], largest_difference(fast.rgba, plain.rgba));
      }
      const std::string serial = difference(fast.rgba, plain.rgba, fast.width(), tolerance);
      EXPECT_TRUE(serial.empty()) << name << serial;
      const std::string parallel = difference(pooled.rgba, fast.rgba, fast.width(), 0);
      EXPECT_TRUE(parallel.empty()) << name << "with the pool, " << parallel;
    }
  }
  // How far the approximated styles strayed, for the record.
  for (uint32_t id = 84; id < 92; ++id) {
    if (approximated(static_cast<uint8_t>(id))) {
      RecordProperty(std::string(effect_names[id]) + " largest difference", most[id]);
    }
  }
}

// The approximated styles over a whole game frame at scale 2 (the small fixtures above stay near
// the centre: the lens ring, the hyperspace streaks' full radius and far columns are reached here),
// at several effect times, model and world each taking the style.
TEST(FastStyleRows, ApproximatedStylesStayWithinOneOverAWholeFrame) {
  const RgbaFrame source = test::random_frame(256, 224, 2, 91);
  RowWorkers workers;
  workers.set_worker_count(2);
  for (uint32_t id = 84; id < 92; ++id) {
    if (!approximated(static_cast<uint8_t>(id))) continue;
    int most = 0;
    for (const float t : {0.0f, 1.3f, 2.75f, 40.5f}) {
      RgbaFrame plain = source, fast = source;
      std::vector<uint8_t> scratch;
      const auto effect = static_cast<Effect>(id);
      apply_effect_reference(effect, plain.frame, plain.rgba, scratch, 100, effect, 100, t);
      apply_effect(effect, fast.frame, fast.rgba, scratch, 100, effect, 100, t, &workers);
      const std::string d = difference(fast.rgba, plain.rgba, fast.width(), 1);
      EXPECT_TRUE(d.empty()) << effect_names[id] << " at " << t << ": " << d;
      most = std::max(most, largest_difference(fast.rgba, plain.rgba));
    }
    RecordProperty(std::string(effect_names[id]) + " largest difference over a frame", most);
  }
}

// ARC LIGHTNING, HYPERSPACE and FROST GROWTH add their glow in whole bytes and take shortcuts
// that hold only for some times: ARC LIGHTNING finds its bolt's columns per row while the drift
// 0.12 t is below 10^4, HYPERSPACE takes the fraction of its wave in a short form while 1.3 t is
// below 2^22, and mirrors its columns at scales that are powers of two. Each row takes one road.
TEST(FastStyleRows, AddedGlowsStayWithinOneAtTheEdgesOfTheirShortcuts) {
  struct Case {
    const char* road;
    float time;
    uint32_t scale = 4;
    uint8_t strength = 100;
  };
  const Case cases[] = {
      {.road = "time 0", .time = 0.0f},
      {.road = "a negative time", .time = -3.25f, .strength = 99},
      {.road = "a later time", .time = 40.5f, .strength = 1},
      {.road = "a scale that is not a power of two", .time = 1.5f, .scale = 3},
      {.road = "the drift just below its columns' limit", .time = 83000.0f},
      {.road = "the drift past its columns' limit", .time = 84000.0f},
      {.road = "1.3 t past 2^23", .time = 1.0e7f},
      {.road = "a huge time", .time = 1.0e30f, .scale = 2},
  };
  RowWorkers workers;
  workers.set_worker_count(2);
  for (const Effect effect : {Effect::kArcLightning, Effect::kHyperspace, Effect::kFrostGrowth}) {
    for (const Case& c : cases) {
      const RgbaFrame source = test::random_frame(96, 40, c.scale, 17);
      RgbaFrame plain = source, fast = source;
      std::vector<uint8_t> scratch;
      apply_effect_reference(effect, plain.frame, plain.rgba, scratch, c.strength, effect,
                             c.strength, c.time);
      apply_effect(effect, fast.frame, fast.rgba, scratch, c.strength, effect, c.strength, c.time,
                   &workers);
      const std::string d = difference(fast.rgba, plain.rgba, fast.width(), 1);
      EXPECT_TRUE(d.empty()) << effect_names[effect_id(effect)] << " at " << c.road << ": " << d;
    }
  }
}

// The displaced styles (HEAT WAKE, GRAVITY LENS) take their samples from whole steps and
// fractions in fixed point inside the frame and from the float positions near its edges. A table
// of scales (a power of two mirrors the lens's columns, 3 does not), widths that are not multiples
// of four, times on either side of 0 and far from it, on frames of random tags and of one class:
// within 1 of the plain form everywhere, edges included.
struct DisplacedFixture {
  uint32_t logical_width, logical_height, scale;
  float time;
  bool one_class;
};

constexpr DisplacedFixture kDisplacedFixtures[] = {
    {64, 40, 1, 0.0f, false},   {45, 31, 3, 1.5f, false}, {48, 36, 4, 2.75f, false},
    {40, 30, 2, -3.25f, false}, {33, 26, 4, 40.5f, true}, {30, 20, 2, 1000.25f, false},
    {70, 24, 1, 0.6f, true},    {21, 17, 3, 7.75f, true}, {50, 50, 2, 0.05f, false},
};

TEST(FastStyleRows, DisplacedStylesStayWithinOneAtEveryScaleAndEdge) {
  RowWorkers workers;
  workers.set_worker_count(2);
  for (const Effect effect : {Effect::kHeatWake, Effect::kGravityLens}) {
    int most = 0;
    for (const DisplacedFixture& c : kDisplacedFixtures) {
      RgbaFrame source = test::random_frame(c.logical_width, c.logical_height, c.scale,
                                            c.logical_width * 7 + c.scale);
      if (c.one_class) {
        std::fill(source.frame.layer_tags.begin(), source.frame.layer_tags.end(), test::kModelTag);
      }
      RgbaFrame plain = source, fast = source;
      std::vector<uint8_t> scratch;
      apply_effect_reference(effect, plain.frame, plain.rgba, scratch, 100, effect, 100, c.time);
      apply_effect(effect, fast.frame, fast.rgba, scratch, 100, effect, 100, c.time, &workers);
      const std::string d = difference(fast.rgba, plain.rgba, fast.width(), 1);
      EXPECT_TRUE(d.empty()) << effect_names[effect_id(effect)] << " on " << c.logical_width
                             << " x " << c.logical_height << " at scale " << c.scale << ", time "
                             << c.time << ": " << d;
      most = std::max(most, largest_difference(fast.rgba, plain.rgba));
    }
    RecordProperty(std::string(effect_names[effect_id(effect)]) + " largest difference", most);
  }
}

// HEAT WAKE at a time when one row's shift lies just below a whole pixel (its fraction rounds to
// 1 in fixed point), found by halving the time between two floats on either side of the step:
// the row still mixes its two columns as the plain form does.
TEST(FastStyleRows, HeatWakeRowShiftedJustShortOfAWholePixel) {
  const RgbaFrame source = test::random_frame(40, 30, 1, 3);
  const float row = 15.0f;
  const auto shift = [&](float t) {
    return special_fx_sample(effect_id(Effect::kHeatWake), 0.0f, row, 0.0f, 0.0f, t, 0.0f).offset_x;
  };
  float low = 0.5f, high = 0.5f;
  while (std::floor(shift(high)) == std::floor(shift(low))) high += 0.01f;
  while (std::nextafter(low, high) != high) {
    const float middle = low + (high - low) / 2.0f;
    (std::floor(shift(middle)) == std::floor(shift(low)) ? low : high) = middle;
  }
  // Of the two neighbouring times, the one whose shift lies below the whole pixel.
  const float t = shift(low) < shift(high) ? low : high;
  ASSERT_GT(shift(t) - std::floor(shift(t)), 0.99999f) << "no time found";
  RgbaFrame plain = source, fast = source;
  std::vector<uint8_t> scratch;
  const Effect effect = Effect::kHeatWake;
  apply_effect_reference(effect, plain.frame, plain.rgba, scratch, 100, effect, 100, t);
  apply_effect(effect, fast.frame, fast.rgba, scratch, 100, effect, 100, t);
  const std::string d = difference(fast.rgba, plain.rgba, fast.width(), 1);
  EXPECT_TRUE(d.empty()) << "at " << t << " (shift " << shift(t) << "): " << d;
}

// Frames drawn from logical pixels repeat each row `scale` times, which kernels may take as the
// same row again. Here some repeats differ: in one pixel's colour but not its luma (the same
// classes and lumas, new colours) and in one pixel's luma (a row like no other).
TEST(FastStyleRows, MatchThePlainFormOnRepeatedRows) {
  const uint32_t scale = 4;
  const RgbaFrame logical = test::random_frame(72, 30, 1, 5);
  RgbaFrame source(72, 30, scale);
  for (uint32_t y = 0; y < source.height(); ++y) {
    for (uint32_t x = 0; x < source.width(); ++x) {
      source.paint(x, y, logical.at(x / scale, y / scale),
                   logical.frame.layer_tags[(y / scale) * logical.width() + x / scale]);
    }
  }
  for (uint32_t y = 1; y < source.height(); y += 3) {
    const uint32_t x = (y * 37) % source.width();
    test::Colour c = source.at(x, y);
    if (y % 2 == 0) {
      c[0] = static_cast<uint8_t>(c[0] ^ 0x40);
    } else {
      // Another colour of the same luma: blue moved by one while the luma stays.
      for (const int step : {1, -1, 2, -2}) {
        test::Colour moved = c;
        moved[2] = static_cast<uint8_t>(std::clamp(c[2] + step, 0, 255));
        if (moved != c && luma(moved.data()) == luma(c.data())) {
          c = moved;
          break;
        }
      }
    }
    source.paint(x, y, c);
  }
  RowWorkers workers;
  workers.set_worker_count(2);
  for (uint32_t id = 1; id < kEffectCount; ++id) {
    const int tolerance = approximated(static_cast<uint8_t>(id)) ? 1 : 0;
    RgbaFrame plain = source, fast = source;
    std::vector<uint8_t> scratch;
    const auto effect = static_cast<Effect>(id);
    apply_effect_reference(effect, plain.frame, plain.rgba, scratch, 100, effect, 70, 2.0f);
    apply_effect(effect, fast.frame, fast.rgba, scratch, 100, effect, 70, 2.0f, &workers);
    const std::string d = difference(fast.rgba, plain.rgba, fast.width(), tolerance);
    EXPECT_TRUE(d.empty()) << effect_names[id] << ": " << d;
  }
}

// The special effects at times that are not finite (every sine turns NaN).
TEST(FastStyleRows, SpecialEffectsMatchThePlainFormAtTimesThatAreNotFinite) {
  for (uint32_t id = 84; id <= 91; ++id) {
    for (const float t :
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
      const RgbaFrame source = test::random_frame(30, 20, 2, id);
      RgbaFrame plain = source, fast = source;
      std::vector<uint8_t> scratch;
      const auto effect = static_cast<Effect>(id);
      apply_effect_reference(effect, plain.frame, plain.rgba, scratch, 100, effect, 60, t);
      apply_effect(effect, fast.frame, fast.rgba, scratch, 100, effect, 60, t);
      const std::string d = difference(fast.rgba, plain.rgba, fast.width(), 0);
      EXPECT_TRUE(d.empty()) << effect_names[id] << " at " << t << ": " << d;
    }
  }
}

// Every colour a style can meet, on model pixels of a scale-1 frame (neighbours differ by any
// amount, so edge flags take both values).
TEST(FastStyleRows, MatchThePlainFormOverManyColours) {
  const RgbaFrame source = test::random_frame(256, 128, 1, 77);
  for (uint32_t id = 1; id < kEffectCount; ++id) {
    const int tolerance = approximated(static_cast<uint8_t>(id)) ? 1 : 0;
    RgbaFrame plain = source, fast = source;
    std::vector<uint8_t> scratch;
    const auto effect = static_cast<Effect>(id);
    apply_effect_reference(effect, plain.frame, plain.rgba, scratch, 100, effect, 100, 3.0f);
    apply_effect(effect, fast.frame, fast.rgba, scratch, 100, effect, 100, 3.0f);
    const std::string d = difference(fast.rgba, plain.rgba, fast.width(), tolerance);
    EXPECT_TRUE(d.empty()) << effect_names[id] << ": " << d;
  }
}

}  // namespace
}  // namespace zorvane::render
