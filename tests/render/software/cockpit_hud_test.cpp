#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "render/software/software_renderer.h"
#include "simulation/math/trig_tables.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::render {
namespace {

constexpr uint8_t kHudBase = 112;

// Sine and cosine bytes of amplitude 127: cos 0 is 127 and sin 0 is 0.
simulation::TrigTables trig_tables() {
  zorvane::testing::CartridgeKit kit;
  for (uint32_t i = 0; i < 256; ++i) {
    const double a = 2 * std::numbers::pi * i / 256;
    kit.byte(0x018000 + i, static_cast<uint8_t>(std::lround(127 * std::sin(a))));
    kit.byte(0x018100 + i, static_cast<uint8_t>(std::lround(127 * std::cos(a))));
  }
  kit.symbol("SINTAB", 0x018000).symbol("COSTAB", 0x018100).symbol("SINTAB16", 0x018200);
  simulation::TrigTables tables;
  tables.load(kit.rom(), kit.symbols());
  return tables;
}

const simulation::TrigTables kTrig = trig_tables();

struct Guide {
  double roll = 0;
  uint8_t colour = 5;
  uint8_t flags = 0;
  int x_offset = 0;
  uint32_t scale = 1;
  uint8_t override_colour = 0;
};

Framebuffer draw_guide(const Guide& g) {
  Framebuffer target(256, 224, g.scale);
  target.enable_layer_tags(true);
  SoftwareRenderer({}).draw_cockpit_hud(kTrig, g.roll, g.colour, g.flags, g.x_offset, target,
                                        g.override_colour);
  return target;
}

uint8_t at(const Framebuffer& f, uint32_t x, uint32_t y) {
  return f.pixels[size_t{y} * f.width + x];
}

TEST(CockpitHud, TheLowerTickAtRollZero) {
  const Framebuffer f = draw_guide({});
  // 200 x 127 / 512 = 49.6 and 265 x 127 / 512 = 65.7, floored: rows 145 to 161 below the
  // centre (112, 96).
  for (uint32_t y = 145; y <= 161; ++y) EXPECT_EQ(at(f, 112, y), kHudBase + 5) << y;
  EXPECT_EQ(at(f, 112, 144), 0);
  EXPECT_EQ(at(f, 112, 162), 0);
  EXPECT_EQ(at(f, 113, 150), 0);
  // Its reflection: rows 31 to 47 above.
  EXPECT_EQ(at(f, 112, 31), kHudBase + 5);
  EXPECT_EQ(at(f, 112, 47), kHudBase + 5);
  EXPECT_EQ(at(f, 112, 48), 0);
  // The right triangle's tip J = (250, 0) lands at 112 + 62, its reflection at 112 - 62.
  EXPECT_EQ(at(f, 174, 96), kHudBase + 5);
  EXPECT_EQ(at(f, 50, 96), kHudBase + 5);
  EXPECT_EQ(f.layer_tags[96 * 256 + 174], static_cast<uint8_t>(PixelLayer::Overlay));
  EXPECT_EQ(f.current_tag, kNoTag);
}

TEST(CockpitHud, RollIsReducedToOneTurn) {
  const Framebuffer turned = draw_guide({.roll = 255});
  EXPECT_EQ(draw_guide({.roll = -1}).pixels, turned.pixels);
  EXPECT_EQ(draw_guide({.roll = 255 + 256 * 3}).pixels, turned.pixels);
  EXPECT_NE(turned.pixels, draw_guide({}).pixels);
  // A quarter turn lays the ticks on their side: the lower one now points left or right.
  const Framebuffer quarter = draw_guide({.roll = 64});
  EXPECT_EQ(at(quarter, 112, 150), 0);
  EXPECT_NE(at(quarter, 112 - 55, 96) | at(quarter, 112 + 55, 96), 0);
}

TEST(CockpitHud, AtScaleThreeTheGuideIsThreeTimesLargerAndThicker) {
  const Framebuffer f = draw_guide({.scale = 3});
  EXPECT_EQ(f.scale, 3U);  // restored
  // The lower tick: 200 x 127 x 3 / 512 = 148.8, from physical (336, 288 + 148).
  for (const uint32_t x : {336U, 337U, 338U}) EXPECT_EQ(at(f, x, 436), kHudBase + 5) << x;
  EXPECT_EQ(at(f, 335, 436), 0);
  EXPECT_EQ(at(f, 339, 436), 0);
  EXPECT_EQ(at(f, 336, 435), 0);
}

TEST(CockpitHud, ColoursAndFlags) {
  const struct {
    const char* name;
    Guide guide;
    uint8_t lower, upper;  // the unreflected (lower) tick and its reflection
  } cases[] = {
      {"HUD colour nibble", {.colour = 0x37}, kHudBase + 7, kHudBase + 7},
      {"override colour", {.override_colour = 0xCF}, 0xCF, 0xCF},
      {"flag bit 1: the unreflected half",
       {.flags = 2, .override_colour = 0xCF},
       kHudBase + 2,
       0xCF},
      {"flag bit 0: the reflected half", {.flags = 1}, kHudBase + 5, kHudBase + 2},
  };
  for (const auto& c : cases) {
    const Framebuffer f = draw_guide(c.guide);
    EXPECT_EQ(at(f, 112, 150), c.lower) << c.name;
    EXPECT_EQ(at(f, 112, 40), c.upper) << c.name;
  }
}

TEST(CockpitHud, TheGuideFollowsTheGameAreaAndKeepsTheTargetsState) {
  Framebuffer f(320, 224, 2);
  f.current_tag = 3;
  SoftwareRenderer({}).draw_cockpit_hud(kTrig, 0, 5, 0, 40, f, 0);
  // The lower tick runs down physical column (40 + 112) x 2 over rows 192 + 99 to 192 + 131.
  EXPECT_EQ(at(f, (40 + 112) * 2, 300), kHudBase + 5);
  EXPECT_EQ(f.current_tag, 3);
  EXPECT_EQ(f.scale, 2U);
}

}  // namespace
}  // namespace zorvane::render
