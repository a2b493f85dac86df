/*
 * Checks a pose's starting values, the choice of depth band, the rules for exact and subpixel
 * drawing, and the loading of depth tables from a cartridge image. The loading tests write a few
 * bytes into a CartridgeKit, take a ROM from it and pass 16-bit pointers that are read in the bank
 * of the table address, so 0xA000 beside 0x019000 means 0x01A000. The results are then read back
 * from the pose.
 */
#include "render/software/render_pose.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "render/software/software_renderer.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::render {
namespace {

// The three thresholds here are also the values DepthTableCase expects when a load is refused.
TEST(RenderPose, DefaultsAreTheDriversStartingPose) {
  const RenderPose pose;
  EXPECT_EQ(pose.projected_points_address, 0x0B9F);
  EXPECT_EQ(pose.depth_band_thresholds, (std::array<int16_t, 3>{2560, 3328, 3840}));
  EXPECT_FALSE(pose.matrix);
  EXPECT_FALSE(pose.explosion_fraction.has_value());
  const SoftwareRenderer renderer(RenderSettings{});
  EXPECT_EQ(renderer.settings().focal_length, 256.0);
  EXPECT_EQ(renderer.settings().colour_base, 112);
}

// A depth equal to a threshold belongs to the farther band. The half steps show that depth is not
// rounded first: 3327.5 would round to 3328 and give band 2, but stays in band 1. A NaN lands in
// band 0, and with thresholds -256, 0, 0 a depth of -100 passes just the first.
TEST(RenderPose, DepthBandExamples) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    RenderPose pose;
    int band = 0;
  } cases[] = {
      {.name = "near", .pose = {.z = 100}, .band = 0},
      {.name = "at threshold 0", .pose = {.z = 2560}, .band = 1},
      {.name = "lighting uses depth, not z",
       .pose = {.z = 100, .depth = 3000, .lighting = true},
       .band = 1},
      {.name = "just below threshold 0", .pose = {.z = 2559.5}, .band = 0},
      {.name = "just below threshold 1", .pose = {.z = 3327.5}, .band = 1},
      {.name = "at threshold 1", .pose = {.z = 3328}, .band = 2},
      {.name = "between 2 and 3", .pose = {.z = 3839.5}, .band = 2},
      {.name = "at threshold 2", .pose = {.z = 3840}, .band = 3},
      {.name = "far", .pose = {.z = 40000}, .band = 3},
      {.name = "NaN depth", .pose = {.z = nan}, .band = 0},
      {.name = "negative threshold",
       .pose = {.z = -100, .depth_band_thresholds = {-256, 0, 0}},
       .band = 1},
  };
  for (const Case& c : cases) EXPECT_EQ(depth_band(c.pose), c.band) << c.name;
}

// A scale of 2 is enough to make a draw subpixel with no flag set in the pose, so it rules out an
// exact draw even with a matrix.
TEST(RenderPose, ExactOnlyWithAMatrixAndNothingSubpixel) {
  const RenderSettings scale1{}, scale2{.scale = 2};
  EXPECT_TRUE(exact_draw({.matrix = true}, scale1));
  EXPECT_FALSE(exact_draw({}, scale1));
  EXPECT_FALSE(exact_draw({.matrix = true, .subpixel = true}, scale1));
  EXPECT_FALSE(exact_draw({.matrix = true, .continuous = true}, scale1));
  EXPECT_FALSE(exact_draw({.matrix = true}, scale2));
  EXPECT_TRUE(subpixel_draw({}, scale2));
}

constexpr uint32_t kTable = 0x019000;

// The default thresholds equal those of a fresh RenderPose, so a case with loaded = false also
// checks that they were left alone.
struct DepthTableCase {
  const char* name;
  uint32_t table_address = kTable;
  uint16_t thresholds_pointer = 0;
  uint16_t tables_pointer = 0;
  uint8_t selector = 0;
  bool loaded = true;
  std::array<int16_t, 3> thresholds{2560, 3328, 3840};
};

// A threshold byte is the negated high byte of a signed 16-bit value: 0xF6 is -10, which gives
// 2560, and 0x01 gives -256. Selector 0 reads the bytes at the thresholds pointer; selector n
// reads group n - 1 at the table address, where groups are four bytes apart and three are used.
TEST(RenderPose, SourceDepthTableExamples) {
  zorvane::testing::CartridgeKit kit;
  kit.bytes(0x01A000, {0xF6, 0x00, 0x01})           // thresholds the cartridge points at
      .bytes(kTable, {0xF3, 0xF2, 0xF1, 0x77})      // selector 1: the first four-byte group
      .bytes(kTable + 4, {0x10, 0x20, 0x30, 0x77})  // selector 2
      .byte(0x018000, 0x44);
  // Fills four tables of 32 entries with 1 to 128, so the first and last entries checked below
  // prove both the start and the length.
  for (uint32_t k = 0; k < 128; ++k) kit.byte(0x01B000 + k, static_cast<uint8_t>(k + 1));
  for (uint32_t k = 0; k < 16; ++k) kit.byte(0x01FFF0 + k, static_cast<uint8_t>(0xA0 + k));
  kit.byte(0x028000, 0x99);  // the next bank: must never be read by the wrapping table
  const assets::RomImage rom = kit.rom();

  const DepthTableCase cases[] = {
      {.name = "thresholds from the pointer",
       .thresholds_pointer = 0xA000,
       .tables_pointer = 0xB000,
       .thresholds = {2560, 0, -256}},
      {.name = "selector 1 reads the first group",
       .thresholds_pointer = 0xA000,
       .tables_pointer = 0xB000,
       .selector = 1,
       .thresholds = {0x0D00, 0x0E00, 0x0F00}},
      {.name = "selector 2 reads the second group",
       .thresholds_pointer = 0xA000,
       .tables_pointer = 0xB000,
       .selector = 2,
       .thresholds = {-0x1000, -0x2000, -0x3000}},
      {.name = "thresholds pointer outside ROM",
       .thresholds_pointer = 0x7F00,
       .tables_pointer = 0xB000,
       .loaded = false},
      {.name = "tables pointer outside ROM",
       .thresholds_pointer = 0xA000,
       .tables_pointer = 0x7000,
       .loaded = false},
      {.name = "table address in work RAM",
       .table_address = 0x7E9000,
       .thresholds_pointer = 0xA000,
       .tables_pointer = 0xB000,
       .loaded = false},
  };
  for (const DepthTableCase& c : cases) {
    RenderPose pose;
    // Starts as true so that a refused load has to clear it.
    pose.depth_tables_loaded = true;
    apply_source_depth_tables(rom, c.table_address, c.thresholds_pointer, c.tables_pointer,
                              c.selector, pose);
    EXPECT_EQ(pose.depth_tables_loaded, c.loaded) << c.name;
    EXPECT_EQ(pose.depth_band_thresholds, c.thresholds) << c.name;
    if (c.loaded) {
      EXPECT_EQ(pose.depth_tables[0][0], 1) << c.name;
      EXPECT_EQ(pose.depth_tables[3][31], 128) << c.name;
    } else {
      EXPECT_EQ(pose.depth_tables[0][0], 0) << c.name;
    }
  }
}

// The table starts 16 bytes before the end of the bank. Entry 15 is therefore the last one from
// ROM, 0xA0 + 15 = 0xAF, and entry 16 is the first past the wrap. The load still counts as
// successful.
TEST(RenderPose, DepthTablesWrapWithinTheBank) {
  zorvane::testing::CartridgeKit kit;
  for (uint32_t k = 0; k < 16; ++k) kit.byte(0x01FFF0 + k, static_cast<uint8_t>(0xA0 + k));
  kit.byte(0x028000, 0x99).bytes(0x01A000, {0xF6, 0xF6, 0xF6});
  RenderPose pose;
  apply_source_depth_tables(kit.rom(), kTable, 0xA000, 0xFFF0, 0, pose);
  ASSERT_TRUE(pose.depth_tables_loaded);
  EXPECT_EQ(pose.depth_tables[0][15], 0xAF);
  // $01:0000 onwards is not ROM in the LoROM view and reads 0, never the next bank's $99.
  EXPECT_EQ(pose.depth_tables[0][16], 0);
  EXPECT_EQ(pose.depth_tables[1][0], 0);
}

}  // namespace
}  // namespace zorvane::render
