/*
 * Runs apply_effect over small tagged RGBA frames and compares bytes before and after. Model and
 * world pixels each follow their own effect and strength, while HUD pixels stay as they were. A
 * hand-painted frame pins exact colours; random frames swept over the effect ids check that an
 * aliased scratch buffer and row workers give the same bytes and that alpha survives.
 */
#include "render/styles/frame_styles.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::Colour;
using test::RgbaFrame;

// Four pixels with four different tags, colours and alphas, so a style that reaches the wrong
// class shows up in a plain comparison.
RgbaFrame two_classes() {
  RgbaFrame f(2, 2, 1);
  f.paint(0, 0, {10, 20, 30, 40}, test::kModelTag);
  f.paint(1, 0, {50, 60, 70, 80}, test::kWorldTag);
  f.paint(0, 1, {90, 100, 110, 120}, test::kHudTag);
  f.paint(1, 1, {130, 140, 150, 160}, test::kTexturedTag);
  return f;
}

TEST(FrameStyles, LeavesTheFrameAloneWhenNothingCanAct) {
  // The defaults would invert both classes at full strength, so each row overrides just what
  // should stop that: the tags, the buffer size, the effects or the strengths.
  const struct {
    const char* name;
    Effect model = Effect::kNegative;
    uint8_t model_strength = 100;
    Effect world = Effect::kNegative;
    uint8_t world_strength = 100;
    bool tags = true;
    bool short_frame = false;
  } cases[] = {
      {.name = "tags off", .tags = false},
      {.name = "wrong size", .short_frame = true},
      {.name = "both off", .model = Effect::kOff, .world = Effect::kOff},
      {.name = "both strengths 0", .model_strength = 0, .world_strength = 0},
      {.name = "crosshatch", .model = Effect::kCrosshatch, .world = Effect::kCrosshatch},
      {.name = "metallic", .model = Effect::kMetallic, .world = Effect::kMirror},
      {.name = "gold and copper metal", .model = Effect::kGoldMetal, .world = Effect::kCopperMetal},
      {.name = "trails and long exposure",
       .model = Effect::kTrails,
       .world = Effect::kLongExposure},
      {.name = "past the catalogue",
       .model = static_cast<Effect>(92),
       .world = static_cast<Effect>(255)},
  };
  for (const auto& c : cases) {
    RgbaFrame f = two_classes();
    f.frame.enable_layer_tags(c.tags);
    // The frame needs 2 x 2 x 4 = 16 bytes and this leaves 15. The snapshot is taken afterwards,
    // so the comparison also covers the size.
    if (c.short_frame) f.rgba.pop_back();
    const std::vector<uint8_t> before = f.rgba;
    std::vector<uint8_t> scratch;
    apply_effect(c.model, f.frame, f.rgba, scratch, c.model_strength, c.world, c.world_strength,
                 0.5f);
    EXPECT_EQ(f.rgba, before) << c.name;
  }
}

TEST(FrameStyles, EachClassTakesItsOwnStyleAndStrength) {
  RgbaFrame f = two_classes();
  std::vector<uint8_t> scratch;
  // Model at 250 % (acts as 100), world strength 0: only model and textured pixels change.
  apply_effect(Effect::kNegative, f.frame, f.rgba, scratch, 250, Effect::kMonochrome, 0, 0.0f);
  EXPECT_EQ(f.at(0, 0), (Colour{245, 235, 225, 40}));
  EXPECT_EQ(f.at(1, 0), (Colour{50, 60, 70, 80}));
  EXPECT_EQ(f.at(0, 1), (Colour{90, 100, 110, 120}));
  EXPECT_EQ(f.at(1, 1), (Colour{125, 115, 105, 160}));

  // The roles are swapped: model off, world inverted, so 50 becomes 255 - 50 = 205. The HUD pixel
  // still keeps its colour.
  RgbaFrame g = two_classes();
  apply_effect(Effect::kOff, g.frame, g.rgba, scratch, 100, Effect::kNegative, 100, 0.0f);
  EXPECT_EQ(g.at(0, 0), (Colour{10, 20, 30, 40}));
  EXPECT_EQ(g.at(1, 0), (Colour{205, 195, 185, 80}));
  EXPECT_EQ(g.at(0, 1), (Colour{90, 100, 110, 120}));
}

// Every id a slot can carry, with model and world styles apart.
std::vector<uint8_t> all_ids() {
  std::vector<uint8_t> ids;
  // The range 0 to 93 runs past the catalogue, which 92 is already outside.
  for (uint32_t id = 0; id < 94; ++id) ids.push_back(static_cast<uint8_t>(id));
  return ids;
}

TEST(FrameStyles, ScratchThatIsTheFrameGivesTheSameResult) {
  for (const uint8_t id : all_ids()) {
    RgbaFrame apart = test::random_frame(24, 20, 2, id);
    RgbaFrame same = apart;
    std::vector<uint8_t> scratch;
    const auto effect = static_cast<Effect>(id);
    apply_effect(effect, apart.frame, apart.rgba, scratch, 80, effect, 60, 1.5f);
    // The frame buffer doubles as scratch here, so an effect that reads neighbouring pixels must
    // not see ones it has already overwritten.
    apply_effect(effect, same.frame, same.rgba, same.rgba, 80, effect, 60, 1.5f);
    // Ids from kEffectCount on have no name; entry 0 stands in to keep the index in range, and the
    // number printed after it identifies the id.
    EXPECT_EQ(apart.rgba, same.rgba) << effect_names[id < kEffectCount ? id : 0] << " " << int{id};
  }
}

TEST(FrameStyles, PoolGivesTheSameBytesForEveryStyle) {
  RowWorkers workers;
  workers.set_worker_count(4);
  const RgbaFrame source = test::random_frame(40, 48, 2, 11);
  for (const uint8_t id : all_ids()) {
    // The model pixels take the style; the world pixels a neighbouring id, so runs of both
    // classes and both paths meet on every row.
    const auto model = static_cast<Effect>(id);
    // The remainder keeps the id within 0 to 93: 90 gives 97 % 94 = 3.
    const auto world = static_cast<Effect>((id + 7) % 94);
    RgbaFrame serial = source;
    RgbaFrame parallel = source;
    std::vector<uint8_t> scratch;
    apply_effect(model, serial.frame, serial.rgba, scratch, 100, world, 70, 2.75f);
    apply_effect(model, parallel.frame, parallel.rgba, scratch, 100, world, 70, 2.75f, &workers);
    EXPECT_EQ(serial.rgba, parallel.rgba) << int{id};
  }
}

TEST(FrameStyles, AlphaNeverChanges) {
  const RgbaFrame source = test::random_frame(16, 16, 2, 5);
  for (const uint8_t id : all_ids()) {
    RgbaFrame f = source;
    std::vector<uint8_t> scratch;
    apply_effect(static_cast<Effect>(id), f.frame, f.rgba, scratch, 100, static_cast<Effect>(id),
                 100, 0.3f);
    // Byte 3 of each four is alpha. The assertion ends the test at the first mismatch instead of
    // reporting up to 1024 pixels for an id.
    for (size_t i = 3; i < f.rgba.size(); i += 4) {
      ASSERT_EQ(f.rgba[i], source.rgba[i]) << int{id} << " pixel " << i / 4;
    }
  }
}

}  // namespace
}  // namespace zorvane::render
