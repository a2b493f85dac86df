// The crosshair operations: finding the four-sprite group, interpolating it between ticks along
// the wrapped shorter way, isolating it and hiding it.
#include "render/sprites/crosshair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/render/sprites/sprite_kit.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;
using testing::SpriteEntry;
using testing::write_oam;

// A crosshair whose first entry sits at 9-bit x `x` (0..511) and y `y`, from entry `first`.
void put_crosshair(TaviPpuState& s, uint32_t first, int32_t x, int32_t y, uint32_t palette = 2) {
  // The four entries run top left, top right, bottom left, bottom right. Bit 0 of k therefore
  // marks the right column and sets the horizontal flip, and bit 1 marks the lower row and sets
  // the vertical flip.
  const int32_t dx[4] = {0, 16, 0, 16}, dy[4] = {0, 0, 16, 16};
  for (uint32_t k = 0; k < 4; ++k) {
    // x wraps at 512 before it is turned into the signed form that write_oam takes. With x 504 the
    // left sprites become -8 and the right ones, at 520, wrap to 8.
    const int32_t ex = (x + dx[k]) % 512;
    write_oam(s, first + k,
              {.x = ex >= 256 ? ex - 512 : ex,
               .y = static_cast<uint8_t>((y + dy[k]) % 256),
               .tile = 0x61,
               .palette = palette,
               .priority = 3,
               .h_flip = (k & 1) != 0,
               .v_flip = (k & 2) != 0});
  }
}

TaviPpuState with_crosshair(uint32_t first, int32_t x, int32_t y) {
  // The base state fills all 128 entries with the unused marker, so the group written here is the
  // sole candidate until a test adds another.
  TaviPpuState s = testing::sprite_state();
  put_crosshair(s, first, x, y);
  return s;
}

TEST(Crosshair, TheLowerOfTwoGroupsIsUsed) {
  TaviPpuState s = with_crosshair(40, 100, 80);
  // The group at entry 10 is written after the one at entry 40, so the result shows that the entry
  // index decides, not the order of writing.
  put_crosshair(s, 10, 30, 20);
  const auto group = find_crosshair_oam_group(s.oam);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->first, 10U);
  // The anchor lies 8 right of and 8 below the first entry's position, midway between the four
  // positions: 30 + 8 = 38 and 20 + 8 = 28.
  EXPECT_EQ(group->anchor_x, 38);
  EXPECT_EQ(group->anchor_y, 28);
}

TEST(Crosshair, GroupRules) {
  struct Case {
    const char* name;
    void (*change)(TaviPpuState&);
    bool found;
  };
  // Entry n starts at byte n x 4 and holds x, y, tile and attributes, so 21 * 4 + 2 is the tile
  // byte of entry 21. 0xE1 without its top bit is 0x61 and still matches. XOR with 0xC0 swaps
  // entry 22's vertical flip for a horizontal one. In the wrap case the second sprite lands at x 8
  // and the lower ones at y 10, so the spacing of 16 has to be compared modulo 512 and 256.
  const Case cases[] = {
      {"intact", [](TaviPpuState&) {}, true},
      {"positions wrap at x 512 and y 256", [](TaviPpuState& s) { put_crosshair(s, 20, 504, 250); },
       true},
      {"tile 0xE1 counts by its low seven bits", [](TaviPpuState& s) { s.oam[20 * 4 + 2] = 0xE1; },
       true},
      {"another tile", [](TaviPpuState& s) { s.oam[21 * 4 + 2] = 0x62; }, false},
      {"flips out of order", [](TaviPpuState& s) { s.oam[22 * 4 + 3] ^= 0xC0; }, false},
      {"palettes differ", [](TaviPpuState& s) { s.oam[23 * 4 + 3] ^= 0x02; }, false},
      {"second sprite not 16 to the right", [](TaviPpuState& s) { s.oam[21 * 4] += 1; }, false},
      {"lower sprites not 16 down", [](TaviPpuState& s) { s.oam[22 * 4 + 1] += 1; }, false},
  };
  for (const Case& c : cases) {
    // Each case gets a new group at entries 20 to 23, so one case's damage can't carry into the
    // next.
    TaviPpuState s = with_crosshair(20, 60, 70);
    c.change(s);
    EXPECT_EQ(find_crosshair_oam_group(s.oam).has_value(), c.found) << c.name;
  }
}

// The four entries' 9-bit x values and y values from entry `first`.
struct Corners {
  uint32_t x[4];
  uint32_t y[4];
};

Corners corners(const TaviPpuState& s, uint32_t first) {
  Corners c{};
  for (uint32_t k = 0; k < 4; ++k) {
    const OamEntry e = read_oam_entry(s.oam, first + k);
    c.x[k] = e.x_bits;
    c.y[k] = e.y;
  }
  return c;
}

TEST(Crosshair, InterpolationTakesTheShorterWrappedWay) {
  struct Case {
    const char* name;
    int32_t from_x, from_y, to_x, to_y;  // first entry positions (9-bit x)
    double t;
    int64_t anchor_x, anchor_y;  // expected, before wrapping into the entries
  };
  // The rounding applies to the interpolated anchor, not to the step. Going from x 13 to 10 the
  // anchor is 21 - 1.5 = 19.5, which becomes 20; rounding the step first would give 19. One past
  // half the wrap, a difference of 257 turns into -255, so 8 - 127.5 = -119.5 becomes -120.
  const Case cases[] = {
      // Anchor 250 to anchor 262 (its low byte 6): forwards through 256, not back by 244.
      {"x past 256", 242, 100, 254, 100, 0.5, 256, 108},
      {"x the other way round", 254, 100, 242, 100, 0.25, 259, 108},
      {"y across 256", 60, 240, 60, 4, 0.5, 68, 258},
      // Exactly half the wrap still goes forwards; one more goes back the other way.
      {"x exactly half the wrap", 0, 100, 256, 100, 0.5, 136, 108},
      {"x one past half the wrap", 0, 100, 257, 100, 0.5, -120, 108},
      {"y exactly half the wrap", 10, 0, 10, 128, 0.5, 18, 72},
      {"y one past half the wrap", 10, 0, 10, 129, 0.5, 18, -56},
      {"t above 1 is the current position", 10, 10, 50, 90, 1.5, 58, 98},
      {"t below 0 is the previous position", 10, 10, 50, 90, -2, 18, 18},
      {"halves round away from zero", 10, 10, 13, 10, 0.5, 20, 18},
      {"negative steps round away from zero too", 13, 10, 10, 10, 0.5, 20, 18},
      {"NaN counts as 0", 10, 10, 50, 90, std::numeric_limits<double>::quiet_NaN(), 18, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two groups sit at different entries, 12 and 30, so they have to be paired by searching
    // both tables rather than by index.
    const TaviPpuState previous = with_crosshair(12, c.from_x, c.from_y);
    TaviPpuState current = with_crosshair(30, c.to_x, c.to_y);
    const TaviPpuState untouched = current;
    interpolate_crosshair_oam(previous.oam, c.t, current);
    const Corners got = corners(current, 30);
    const int64_t dx[4] = {-8, 8, -8, 8}, dy[4] = {-8, -8, 8, 8};
    for (uint32_t k = 0; k < 4; ++k) {
      // Adding 512 before the remainder keeps it non-negative, because % in C++ takes the sign of
      // its left operand. Anchor -120 with offset -8 gives 384.
      EXPECT_EQ(got.x[k], static_cast<uint32_t>((c.anchor_x + dx[k] + 512) % 512)) << k;
      EXPECT_EQ(got.y[k], static_cast<uint32_t>((c.anchor_y + dy[k] + 256) % 256)) << k;
    }
    // Only the group's positions change: entries 30-33's x and y bytes, and their x bit 8 in
    // the high table (entries 30 and 31 in byte 519, 32 and 33 in byte 520).
    for (uint32_t i = 0; i < 544; ++i) {
      uint8_t position_bits = 0;
      if (i < 512 && i / 4 >= 30 && i / 4 < 34 && i % 4 < 2) position_bits = 0xFF;
      // The high table packs two bits per entry, x bit 8 below the size bit. Entries 30 and 31
      // take the upper half of byte 7, so their x bits are 4 and 6, which is 0x50. The size bits
      // stay under comparison.
      if (i == 512 + 7) position_bits = 0x50;
      if (i == 512 + 8) position_bits = 0x05;
      ASSERT_EQ(current.oam[i] & ~position_bits, untouched.oam[i] & ~position_bits) << i;
    }
  }
}

// A group missing from either table leaves the current one unchanged, byte for byte, instead of
// moving towards a made-up position.
TEST(Crosshair, InterpolationNeedsAGroupOnBothSides) {
  const TaviPpuState none = testing::sprite_state();
  TaviPpuState current = with_crosshair(30, 100, 100);
  const TaviPpuState before = current;
  interpolate_crosshair_oam(none.oam, 0.5, current);
  EXPECT_EQ(current.oam, before.oam);
  TaviPpuState empty = testing::sprite_state();
  interpolate_crosshair_oam(before.oam, 0.5, empty);
  EXPECT_EQ(empty.oam, testing::sprite_state().oam);
}

TEST(Crosshair, IsolatedOamHoldsOnlyTheMovedGroup) {
  EXPECT_FALSE(isolated_crosshair_oam(testing::sprite_state(), 5).has_value());
  TaviPpuState s = with_crosshair(5, 250, 90);
  // Byte 1 of the high table covers entries 4 to 7, three of which belong to the group. Copying
  // the whole byte would carry this bit into the isolated table and fail the zero check on entry
  // 4.
  s.oam[512 + 1] |= 0x02;  // entry 4's large bit: not part of the group
  const auto isolated = isolated_crosshair_oam(s, 10);
  ASSERT_TRUE(isolated);
  for (uint32_t i = 0; i < 128; ++i) {
    const OamEntry e = read_oam_entry(*isolated, i);
    if (i < 5 || i > 8) {
      // OR-ing the fields makes one comparison cover them all: the result is zero just when every
      // field is.
      EXPECT_EQ(e.x_bits | e.y | e.tile_byte | e.attributes | uint32_t{e.large}, 0U) << i;
      continue;
    }
    const OamEntry original = read_oam_entry(s.oam, i);
    EXPECT_EQ(e.x_bits, (original.x_bits + 10) % 512) << i;
    EXPECT_EQ(e.y, original.y);
    EXPECT_EQ(e.attributes, original.attributes);
  }
  // x 250 + 10 = 260 needs bit 8; 266 + 10 = 276 too.
  EXPECT_EQ(read_oam_entry(*isolated, 5).x_bits, 260U);
  // Moving all four by the same amount keeps their spacing, tiles and flips, so the result still
  // passes the group search.
  EXPECT_TRUE(find_crosshair_oam_group(*isolated).has_value());
}

TEST(Crosshair, SuppressionZeroesTheGroupOnly) {
  TaviPpuState s = with_crosshair(6, 300, 90);
  // Entry 10 shares a high-table byte with group entries 8 and 9. Clearing that whole byte would
  // drop its x bit 8, turning -3 into 253, and its large bit.
  write_oam(s, 10, {.x = -3, .y = 40, .tile = 5, .large = true});
  const TaviPpuState before = s;
  suppress_crosshair_oam(s);
  // All-zero entries no longer match the crosshair tile, and the sprite renderer treats them as
  // absent.
  EXPECT_FALSE(find_crosshair_oam_group(s.oam).has_value());
  for (uint32_t i = 6; i < 10; ++i) {
    const OamEntry e = read_oam_entry(s.oam, i);
    EXPECT_EQ(e.x_bits | e.y | e.tile_byte | e.attributes | uint32_t{e.large}, 0U) << i;
  }
  EXPECT_EQ(read_oam_entry(s.oam, 10).x, -3);
  EXPECT_TRUE(read_oam_entry(s.oam, 10).large);
  EXPECT_EQ(read_oam_entry(s.oam, 5).x_bits, read_oam_entry(before.oam, 5).x_bits);
}

}  // namespace
}  // namespace zorvane::render
