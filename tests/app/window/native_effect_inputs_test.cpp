/*
 * Checks how a frame's effects are turned into the compact records of the native effect chain, and
 * when they can't be. Circles are scaled to physical pixels and tested against an integer limit,
 * overlays are packed into bit masks of bounded size, and the confirmation panel is centred on the
 * frame. native_effect_inputs gathers these results and clears representable as soon as one input
 * does not fit. The remaining tests fix the text of the wipe fallback line and the fog medium for
 * each quality.
 */
#include "app/window/native_effect_inputs.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "render/raylight/volumetric_fog.h"

namespace zorvane::app {
namespace {

using render::Framebuffer;
using simulation::CircleEffectState;

// A disk the chain draws: active, a radius and a layer selection in the low six bits.
CircleEffectState native_inputs_disk(int16_t x, int16_t y, uint16_t radius) {
  // At full brightness, 15, these colours come back unchanged. They cover the top, the middle and
  // the low end of the five-bit range.
  return {.active = true,
          .x = x,
          .y = y,
          .radius = radius,
          .red = 31,
          .green = 16,
          .blue = 1,
          .affect_mask = 0x01};
}

// The limit is 2^20 - 1 = 1,048,575. It applies to the radius alone, and to the size of each
// centre coordinate plus the frame's extent on that axis: 1,047,551 + 1,024 just fits. The
// UINT64_MAX width guards against signed arithmetic, where it would turn into -1 and pass.
TEST(NativeEffectInputs, CircleFitsTheChainsIntegerRange) {
  struct Case {
    const char* name;
    uint64_t radius;
    int64_t x, y;
    uint64_t width, height;
    bool fits;
  };
  const Case cases[] = {
      {"radius at the limit", 1'048'575, 0, 0, 256, 224, true},
      {"radius one past", 1'048'576, 0, 0, 256, 224, false},
      {"centre x and width at the limit", 10, 1'048'575 - 1024, 0, 1024, 896, true},
      {"centre x and width one past", 10, 1'048'576 - 1024, 0, 1024, 896, false},
      {"negative centre y counts by magnitude", 10, 0, -(1'048'576 - 896), 1024, 896, false},
      {"negative centre y at the limit", 10, 0, -(1'048'575 - 896), 1024, 896, true},
      {"huge width alone", 0, 0, 0, UINT64_MAX, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(native_circle_fits(c.radius, c.x, c.y, c.width, c.height), c.fits) << c.name;
  }
}

TEST(NativeEffectInputs, CircleIsScaledClippedAndCarriesItsFlags) {
  CircleEffectState disk = native_inputs_disk(100, -20, 40);
  // Together these bits raise all three flags checked below, while 0x02 on its own, further down,
  // raises none.
  disk.affect_mask = 0x80 | 0x40 | 0x10 | 0x01;
  const CircleClip clip{.active = true, .x0 = 8, .y0 = 16, .x1 = 200, .y1 = 190};
  // Scale 4 multiplies the centre, radius and clip edges alike: x 100 becomes 400, y -20 becomes
  // -80 and the right edge 200 becomes 800. A centre above the frame keeps its sign, since part of
  // the disk can still reach into view.
  const NativeCircle out = native_circle(disk, clip, 15, 1024, 896, 4);
  ASSERT_TRUE(out.active && out.fits && out.circle.has_value());
  const render::GpuCircle& c = *out.circle;
  EXPECT_EQ(c.centre_x, 400);
  EXPECT_EQ(c.centre_y, -80);
  EXPECT_EQ(c.radius, 160U);
  EXPECT_EQ(c.clip_left, 32);
  EXPECT_EQ(c.clip_top, 64);
  EXPECT_EQ(c.clip_right, 800);
  EXPECT_EQ(c.clip_bottom, 760);
  EXPECT_EQ(c.red, 31U);
  EXPECT_EQ(c.green, 16U);  // 132 x 15 / 120
  EXPECT_EQ(c.blue, 1U);
  EXPECT_TRUE(c.subtract && c.half && c.all_pixels);

  // Without a clip the area is the whole frame; the flags follow their bits alone.
  disk.affect_mask = 0x02;
  const NativeCircle whole = native_circle(disk, {}, 15, 1024, 896, 4);
  ASSERT_TRUE(whole.circle.has_value());
  EXPECT_EQ(whole.circle->clip_left, 0);
  EXPECT_EQ(whole.circle->clip_top, 0);
  EXPECT_EQ(whole.circle->clip_right, 1024);
  EXPECT_EQ(whole.circle->clip_bottom, 896);
  EXPECT_FALSE(whole.circle->subtract || whole.circle->half || whole.circle->all_pixels);
}

// A circle with nothing to draw reports fits as true, so it does not count against the frame. One
// that is out of range stays active with fits false, which lets a caller tell "nothing to draw"
// from "cannot be drawn". At the limit, 575 + 1,048,000 = 1,048,575; a centre one further right is
// refused.
TEST(NativeEffectInputs, InactiveOrOutOfRangeCircleSendsNoRecord) {
  struct Case {
    const char* name;
    CircleEffectState circle;
    uint32_t width;
    bool active, fits;
  };
  CircleEffectState off = native_inputs_disk(0, 0, 40);
  off.active = false;
  CircleEffectState no_layers = native_inputs_disk(0, 0, 40);
  no_layers.affect_mask = 0xC0;  // flags only, no layer
  const Case cases[] = {
      {"not active", off, 256, false, true},
      {"zero radius", native_inputs_disk(0, 0, 0), 256, false, true},
      {"no layer selected", no_layers, 256, false, true},
      {"reach at the limit", native_inputs_disk(575, 0, 40), 1'048'000, true, true},
      {"reach one past", native_inputs_disk(576, 0, 40), 1'048'000, true, false},
  };
  for (const Case& c : cases) {
    const NativeCircle out = native_circle(c.circle, {}, 15, c.width, 1, 1);
    EXPECT_EQ(out.active, c.active) << c.name;
    EXPECT_EQ(out.fits, c.fits) << c.name;
    EXPECT_EQ(out.circle.has_value(), c.active && c.fits) << c.name;
  }
}

// The five-bit component is widened to eight bits, multiplied by the brightness and divided by
// 120, dropping the fraction. For 31 at brightness 7 that is 255 x 7 / 120 = 14.875, so 14; for 1
// it is 8 x 7 / 120, so 0.
TEST(NativeEffectInputs, ColourScalesWithTheMasterBrightness) {
  struct Case {
    uint8_t brightness;
    uint8_t component;
    uint8_t value;
  };
  const Case cases[] = {
      {0, 31, 0},    {0, 1, 0},    {7, 31, 14}, {7, 16, 7}, {7, 1, 0},
      {15, 31, 31},  {15, 16, 16}, {15, 1, 1},  {15, 0, 0}, {20, 31, 31},  // above 15 counts as 15
      {15, 0xE1, 1},  // only the low five bits count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(circle_colour_value(c.component, c.brightness), c.value)
        << int{c.component} << " at " << int{c.brightness};
  }
  // The chain's integer forms: red and green ((x * 34953) >> 16) >> 6, blue (x * 4370) >> 19.
  for (uint32_t brightness = 0; brightness <= 15; ++brightness) {
    for (uint32_t q = 0; q < 32; ++q) {
      // Widening repeats the top three bits at the bottom, so 31 becomes 255 and 16 becomes 132.
      // The largest product, 255 x 15 x 34953, still fits in 32 bits.
      const uint32_t x = ((q << 3) | (q >> 2)) * brightness;
      const uint8_t value =
          circle_colour_value(static_cast<uint8_t>(q), static_cast<uint8_t>(brightness));
      // Both multipliers stand for a division by 120, rounded slightly up so that exact multiples
      // don't fall one short. The loop covers all 512 inputs because one function has to match
      // both forms.
      EXPECT_EQ(value, ((x * 34953) >> 16) >> 6) << q << " at " << brightness;
      EXPECT_EQ(value, (x * 4370) >> 19) << q << " at " << brightness;
    }
  }
}

// The limit comes from the record's 768 bytes at one bit per pixel: 768 x 8 = 6144. Only the
// product of width and height matters, not the shape. A 96 x 64 overlay at scale 2 holds 24,576
// physical pixels but still needs 6144 bits.
TEST(NativeEffectInputs, OverlayMaskHoldsAtMost6144LogicalPixels) {
  struct Case {
    uint32_t width, height, scale;
    bool accepted;
  };
  const Case cases[] = {
      {96, 64, 1, true},    // 6144
      {6144, 1, 1, true},   // 6144 in one row
      {6145, 1, 1, false},  // 6145
      {1229, 5, 1, false},  // 6145
      {96, 64, 2, true},    // logical size counts
      {97, 64, 1, false},   // 6208
  };
  for (const Case& c : cases) {
    const Framebuffer overlay(c.width, c.height, c.scale);
    EXPECT_EQ(native_overlay_mask(overlay, 0, 0).has_value(), c.accepted)
        << c.width << "x" << c.height << " at " << c.scale;
  }
}

TEST(NativeEffectInputs, OverlayMaskSetsOneBitPerNonZeroLogicalPixel) {
  Framebuffer digits(10, 3, 2);  // 20 x 6 physical
  auto set = [&](uint32_t x, uint32_t y, uint8_t index) {
    // The buffer's width is physical, so both coordinates are doubled to reach the top-left sample
    // of the logical pixel's 2 x 2 block.
    digits.pixels[size_t{y} * 2 * digits.width + size_t{x} * 2] = index;
  };
  set(0, 0, 1);
  set(9, 0, 7);
  set(3, 2, 255);
  digits.pixels[1] = 9;  // not the logical pixel's top-left sample: ignored
  const std::optional<render::HostOverlay> mask = native_overlay_mask(digits, 12, -3);
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(mask->x, 12);
  EXPECT_EQ(mask->y, -3);
  EXPECT_EQ(mask->width, 10U);
  EXPECT_EQ(mask->height, 3U);
  // Bits run from the lowest upwards, and rows follow one another without padding to a byte.
  // Logical pixel (3, 2) is number 2 x 10 + 3 = 23, which is bit 7 of byte 2.
  std::array<uint8_t, 768> expected{};
  expected[0] = 0x01;  // pixel 0
  expected[1] = 0x02;  // pixel 9
  expected[2] = 0x80;  // pixel 23: row 2 starts at pixel 20
  EXPECT_EQ(mask->glyph_bits, expected);
}

// The panel's size is subtracted before halving: (256 - 101) / 2 gives 77, whereas halving each
// first would give 128 - 50 = 78. The subtraction must be signed, as a 100-wide panel on a 64-wide
// frame starts at -18.
TEST(NativeEffectInputs, ConfirmationIsCentredOnTheLogicalFrame) {
  struct Case {
    uint32_t frame_width, frame_height, frame_scale;
    uint32_t panel_width, panel_height;
    std::array<int32_t, 2> origin;
  };
  const Case cases[] = {
      {256, 224, 1, 100, 20, {78, 102}},
      {256, 224, 4, 100, 20, {78, 102}},  // the frame's logical size counts
      {256, 224, 1, 101, 21, {77, 101}},
      {64, 32, 1, 100, 40, {-18, -4}},  // larger than the frame: signed
  };
  for (const Case& c : cases) {
    const Framebuffer frame(c.frame_width, c.frame_height, c.frame_scale);
    const Framebuffer panel(c.panel_width, c.panel_height, 1);
    EXPECT_EQ(confirmation_origin(frame, panel), c.origin)
        << c.panel_width << "x" << c.panel_height;
  }
  // The record carries the centred origin.
  const Framebuffer frame(256, 224, 1);
  const Framebuffer panel(100, 20, 1);
  PresentationEffects effects;
  effects.confirmation = &panel;
  const NativeEffectInputs inputs = native_effect_inputs(frame, {}, effects, {});
  ASSERT_TRUE(inputs.confirmation.has_value());
  EXPECT_EQ(inputs.confirmation->x, 78);
  EXPECT_EQ(inputs.confirmation->y, 102);
}

// The dim exclusion has no position of its own in the chain's terms: it is accepted only at the
// layer's offset, here (8, 4). Without an exclusion the dim's position is ignored.
TEST(NativeEffectInputs, RepresentableOnlyWhenEveryInputFits) {
  const Framebuffer frame(256, 224, 1);
  const Framebuffer small(10, 5, 1);
  const Framebuffer large(6145, 1, 1);
  const Framebuffer exclusion(16, 16, 1);
  render::LayerCompositeSettings layer;
  layer.offset_x = 8;
  layer.offset_y = 4;
  struct Case {
    const char* name;
    const Framebuffer* fps;
    const Framebuffer* confirmation;
    DimRequest dim;
    bool representable;
  };
  const Case cases[] = {
      {"nothing", nullptr, nullptr, {}, true},
      {"small overlays", &small, &small, {}, true},
      {"frame-rate overlay too large", &large, nullptr, {}, false},
      {"confirmation too large", nullptr, &large, {}, false},
      {"dim exclusion on the layer",
       nullptr,
       nullptr,
       {.level = 4, .exclusion = &exclusion, .x = 8, .y = 4},
       true},
      {"dim exclusion elsewhere",
       nullptr,
       nullptr,
       {.level = 4, .exclusion = &exclusion, .x = 8, .y = 5},
       false},
      {"dim without exclusion", nullptr, nullptr, {.level = 4, .x = 1, .y = 1}, true},
  };
  for (const Case& c : cases) {
    PresentationEffects effects;
    effects.fps_counter = {.frame = c.fps, .x = 2, .y = 3};
    effects.confirmation = c.confirmation;
    effects.dim = c.dim;
    const NativeEffectInputs inputs = native_effect_inputs(frame, {}, effects, layer);
    EXPECT_EQ(inputs.representable, c.representable) << c.name;
    // An overlay that is too large leaves its record empty, just as a missing one does. Only
    // representable tells the two apart.
    EXPECT_EQ(inputs.fps_counter.has_value(), c.fps == &small) << c.name;
  }
  // An out-of-range disk alone makes the frame unrepresentable.
  PresentationEffects effects;
  // 32767 is the largest x the disk's 16-bit field can hold, so it takes a frame wider than
  // 1,015,808 pixels to push a disk past the limit.
  const NativeEffectInputs far =
      native_effect_inputs(Framebuffer(1024, 1, 1), native_inputs_disk(32767, 0, 10), effects, {});
  EXPECT_TRUE(far.representable);  // 32767 + 1024 is in range
  const NativeEffectInputs wide = native_effect_inputs(Framebuffer(1'048'000, 1, 1),
                                                       native_inputs_disk(576, 0, 10), effects, {});
  EXPECT_FALSE(wide.representable);
  EXPECT_FALSE(wide.circle.circle.has_value());
}

TEST(NativeEffectInputs, WipeFallbackLineNamesTheFrameInputs) {
  const Framebuffer overlay(4, 4, 1);
  PresentationEffects effects;
  effects.window_wipe.horizontal = true;
  effects.fixed_colour.active = true;
  // Only overlay layer 1 is filled, so the line must report text=1 while overlay stays 0.
  effects.overlay_layers[1].frame = &overlay;
  effects.fps_counter.frame = &overlay;
  EXPECT_EQ(native_wipe_fallback_line(native_inputs_disk(0, 0, 300), effects, 1),
            "native-wipe fallback: horizontal=1 circle=1 radius=300 math=1 overlay=0 text=1 "
            "host=1 smooth=1");
  EXPECT_EQ(native_wipe_fallback_line({}, PresentationEffects{}, 0),
            "native-wipe fallback: horizontal=0 circle=0 radius=0 math=0 overlay=0 text=0 host=0 "
            "smooth=0");
}

// The steps double from quality 1 to 3 but the density is not a plain multiple, since three times
// 0.00003 would be 0.00009. Quality 0 has no density and a single step, yet keeps the same colours
// and distance. The doubles are compared exactly, so even a rounding difference fails the test.
TEST(NativeEffectInputs, FogQualityAboveThreeBuildsTheQualityThreeMedium) {
  struct Case {
    uint32_t quality;
    double density;
    int32_t steps;
  };
  const Case cases[] = {
      {0, 0, 1}, {1, 0.00003, 8}, {2, 0.00006, 16}, {3, 0.0001, 32}, {7, 0.0001, 32}};
  for (const Case& c : cases) {
    const render::VolumetricMedium m = render::presentation_fog_medium(c.quality);
    EXPECT_EQ(m.density, c.density) << c.quality;
    EXPECT_EQ(m.steps, c.steps) << c.quality;
    EXPECT_EQ(m.albedo, (std::array<double, 3>{0.9, 0.95, 1.0}));
    EXPECT_EQ(m.ambient, (std::array<double, 3>{0.12, 0.15, 0.2}));
    EXPECT_EQ(m.sunlight, (std::array<double, 3>{0.18, 0.17, 0.15}));
    EXPECT_EQ(m.anisotropy, 0.35);
    EXPECT_EQ(m.max_distance, 8192.0);
  }
}

}  // namespace
}  // namespace zorvane::app
