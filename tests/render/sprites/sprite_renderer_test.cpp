// Console sprites: sizes, tile addressing, flips, wrap, order, priority, absent entries, the HUD
// classification with its layout offsets and wide-screen anchoring, the boss-meter sprites, the
// duplicate arrows, and recording against direct drawing.
#include "render/sprites/sprite_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "render/sprites/oam.h"
#include "tests/render/sprites/sprite_kit.h"

namespace zorvane::render {
namespace {

using simulation::MeterState;
using simulation::TaviPpuState;
using testing::pixel_at;
using testing::sprite_frame;
using testing::sprite_state;
using testing::SpriteEntry;
using testing::write_oam;
using testing::written_at;

// Layer tags are stored as bytes, so the enumerator is converted once here for the matchers.
constexpr uint8_t kOverlay = static_cast<uint8_t>(PixelLayer::Overlay);

// Named defaults for the long argument list of draw_objects, so a test states just what it
// changes. The defaults draw all priorities and both selections, with no offsets, no anchoring and
// clipping to the game area.
struct Draw {
  std::optional<uint8_t> priority{};
  // The frame column where the game's column 0 lands. 64 centres the 256-column game area in a
  // 384-wide frame.
  int32_t origin_x = 0;
  bool full_width = false;
  bool split_hud = false;
  const HudLayout* layout = nullptr;
  bool skip_hud = false;
  const MeterState* meters = nullptr;
  SpriteSelection selection = SpriteSelection::All;
};

void draw(const TaviPpuState& s, Framebuffer& f, const Draw& d = {}) {
  // A new renderer is built for each call, so no renderer state passes from one draw to the next.
  SpriteRenderer().draw_objects(s, f, d.priority, d.origin_x, d.full_width, d.split_hud, d.layout,
                                d.skip_hud, d.meters, d.selection);
}

// What a sprite shows at its own pixel (sx, sy), 0 for transparent, flips applied.
uint8_t sprite_pixel(const TaviPpuState& s, const SpriteEntry& e, uint32_t size, uint32_t sx,
                     uint32_t sy) {
  // object_inks returns size x size values row by row, before flips. It is the renderer's own tile
  // reader, so these expectations check placement, flips and colours; the tile addressing has its
  // own tests below.
  const std::vector<uint8_t> inks = object_inks(s, e.tile, size);
  // A flip mirrors across the whole sprite, not within each tile: at size 16, column 0 reads
  // column 15, which lies in the other tile.
  const uint32_t fx = e.h_flip ? size - 1 - sx : sx, fy = e.v_flip ? size - 1 - sy : sy;
  const uint8_t value = inks[fy * size + fx];
  // Sprite colours start at index 128 with 16 per palette, so value 3 in palette 1 is 128 + 16 + 3
  // = 147. Value 0 is transparent whatever the palette.
  return value == 0 ? 0 : static_cast<uint8_t>(128 + e.palette * 16 + value);
}

TEST(SpriteRenderer, NothingWithoutTheSpriteLayerAndTheTagComesBack) {
  TaviPpuState s = sprite_state();
  write_oam(s, 0, {.x = 10, .y = 10, .tile = 3});
  // 0x0F clears bit 4, the sprite layer's bit on the main screen, while the other four layer bits
  // stay set.
  s.main_screen_layers = 0x0F;
  Framebuffer f = sprite_frame();
  f.current_tag = 0x90;
  draw(s, f);
  EXPECT_THAT(f.coverage, ::testing::Each(0));
  // With the layer off, nothing is drawn and the tag reads kNoTag afterwards. The second draw does
  // put pixels down, tagged Overlay, and must give back the caller's 4.
  EXPECT_EQ(f.current_tag, kNoTag);
  f.current_tag = 4;
  s.main_screen_layers = 0x10;
  draw(s, f);
  EXPECT_EQ(f.current_tag, 4);
  EXPECT_THAT(f.layer_tags, ::testing::Contains(kOverlay));
}

TEST(SpriteRenderer, SizesFollowObselBitsFiveToSeven) {
  const uint32_t expected[8][2] = {{8, 16},  {8, 32},  {8, 64},  {16, 32},
                                   {16, 64}, {32, 64}, {32, 64}, {32, 64}};
  for (uint32_t size = 0; size < 8; ++size) {
    // The size code goes into bits 5 to 7 and all lower bits are set, so a size lookup that let
    // the base or gap bits leak in would fail. Codes 5, 6 and 7 share the pair 32 and 64.
    const auto obsel = static_cast<uint8_t>(size << 5 | 0x1F);
    EXPECT_EQ(sprite_size(obsel, false), expected[size][0]) << size;
    EXPECT_EQ(sprite_size(obsel, true), expected[size][1]) << size;
  }
}

TEST(SpriteRenderer, PixelsFollowTilesFlipsAndPalettes) {
  // The last two sprites cross the screen edges: x -4 loses its first 4 columns, and x 250 shows
  // just 6 of its 16.
  const SpriteEntry sprites[] = {
      {.x = 10, .y = 20, .tile = 3, .palette = 1},
      {.x = 40, .y = 20, .tile = 3, .palette = 1, .h_flip = true},
      {.x = 70, .y = 20, .tile = 3, .palette = 1, .v_flip = true},
      {.x = 100,
       .y = 20,
       .tile = 0x2E,
       .palette = 7,
       .h_flip = true,
       .v_flip = true,
       .large = true},
      {.x = -4, .y = 60, .tile = 0x1F, .palette = 3, .large = true},  // tiles wrap past 16
      {.x = 250, .y = 60, .tile = 0x40, .palette = 5, .large = true},
  };
  for (const SpriteEntry& sprite : sprites) {
    SCOPED_TRACE(::testing::Message() << "sprite at " << sprite.x << "," << int{sprite.y});
    TaviPpuState s = sprite_state();
    write_oam(s, 7, sprite);
    Framebuffer f = sprite_frame();
    draw(s, f);
    // The state uses obsel 0, whose size pair is 8 and 16.
    const uint32_t size = sprite.large ? 16 : 8;
    for (int64_t y = 0; y < 224; ++y) {
      for (int64_t x = 0; x < 256; ++x) {
        const int64_t sx = x - sprite.x, sy = y - sprite.y;
        const bool inside = sx >= 0 && sy >= 0 && sx < size && sy < size;
        const uint8_t expected = inside ? sprite_pixel(s, sprite, size, static_cast<uint32_t>(sx),
                                                       static_cast<uint32_t>(sy))
                                        : 0;
        // Coverage is checked apart from the colour, because an unwritten pixel and a written 0
        // look the same in the pixel buffer. Transparent sprite pixels must not count as written.
        ASSERT_EQ(written_at(f, x, y), expected != 0) << x << "," << y;
        ASSERT_EQ(pixel_at(f, x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(SpriteRenderer, NameTableOneAndTheObselBase) {
  // Base 2 x 16,384; name table 1 a further 8,192 + 1 x 8,192 on: 0xC000. Tile 0x105 there.
  TaviPpuState s = sprite_state(0x0A);
  // The two tiles share the low byte 5 and differ in bit 8 of the number, which selects the name
  // table. Their solid values 7 and 9 tell which address was read.
  testing::write_tile(s, 0xC000 + 5 * 32, testing::solid_tile(7), 4);
  testing::write_tile(s, 0x8000 + 5 * 32, testing::solid_tile(9), 4);
  write_oam(s, 0, {.x = 0, .y = 0, .tile = 0x105, .palette = 2});
  write_oam(s, 1, {.x = 20, .y = 0, .tile = 0x005, .palette = 2});
  Framebuffer f = sprite_frame();
  draw(s, f);
  EXPECT_EQ(pixel_at(f, 3, 3), 128 + 32 + 7);
  EXPECT_EQ(pixel_at(f, 23, 3), 128 + 32 + 9);
}

TEST(SpriteRenderer, SpritesPastRow255ContinueAtTheTop) {
  // A 32-row sprite at 240 shows its last 16 rows at the top; at 225 its last row reaches row
  // 256 exactly and shows at row 0; at 224 it ends on row 255 and shows nothing at the top.
  for (const int32_t top : {240, 225, 224}) {
    SCOPED_TRACE(top);
    TaviPpuState s = sprite_state(0x20);  // sizes 8 and 32
    const SpriteEntry sprite{
        .x = 30, .y = static_cast<uint8_t>(top), .tile = 0x44, .palette = 4, .large = true};
    write_oam(s, 0, sprite);
    Framebuffer f = sprite_frame();
    draw(s, f);
    // The count of rows past 255: 16 for top 240, 1 for 225 and 0 for 224.
    const int64_t wrapped_rows = std::max(top + 32 - 256, 0);
    for (int64_t y = 0; y < 224; ++y) {
      for (int64_t x = 30; x < 62; ++x) {
        // The frame ends at row 223, so what shows here is the wrapped part. For top 240, screen
        // row 0 reads sprite row 0 + 256 - 240 = 16.
        const uint8_t expected = y < wrapped_rows
                                     ? sprite_pixel(s, sprite, 32, static_cast<uint32_t>(x - 30),
                                                    static_cast<uint32_t>(y + 256 - top))
                                     : 0;
        ASSERT_EQ(pixel_at(f, x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(SpriteRenderer, LowerEntriesEndOnTopAndPriorityFilters) {
  TaviPpuState s = sprite_state();
  testing::write_tile(s, 1 * 32, testing::solid_tile(1), 4);
  testing::write_tile(s, 2 * 32, testing::solid_tile(2), 4);
  // Entry 3 covers columns 10 to 17 and entry 9 columns 14 to 21. Column 12 therefore belongs to
  // the first, 20 to the second, and 16 to both.
  write_oam(s, 3, {.x = 10, .y = 10, .tile = 1, .priority = 2});
  write_oam(s, 9, {.x = 14, .y = 10, .tile = 2, .priority = 1});
  Framebuffer f = sprite_frame();
  draw(s, f);
  EXPECT_EQ(pixel_at(f, 12, 12), 129);
  EXPECT_EQ(pixel_at(f, 16, 12), 129);
  EXPECT_EQ(pixel_at(f, 20, 12), 130);
  Framebuffer only_one = sprite_frame();
  draw(s, only_one, {.priority = 1});
  EXPECT_EQ(pixel_at(only_one, 12, 12), 0);
  // A filtered entry is left out altogether, so the overlap now shows the sprite that entry 3
  // covered before.
  EXPECT_EQ(pixel_at(only_one, 16, 12), 130);
}

TEST(SpriteRenderer, AbsentEntriesAreSkipped) {
  TaviPpuState s = sprite_state();
  // Tile 0 is made solid so that entry 0, if drawn by mistake, would leave visible pixels.
  testing::write_tile(s, 0, testing::solid_tile(3), 4);
  write_oam(s, 0, {.x = 0, .y = 0, .tile = 0});                    // all four bytes zero
  write_oam(s, 1, {.x = 248, .y = 248, .tile = 0, .palette = 3});  // the unused marker
  Framebuffer f = sprite_frame();
  draw(s, f);
  EXPECT_THAT(f.coverage, ::testing::Each(0));
  // Palette 1 makes the attribute byte non-zero. That is enough for an entry with x, y and tile
  // all 0 to count as present.
  write_oam(s, 0, {.x = 0, .y = 0, .tile = 0, .palette = 1});
  draw(s, f);
  EXPECT_EQ(pixel_at(f, 0, 0), 128 + 16 + 3);
}

// Sprites of solid tiles, so a sprite's place is its first written column.
TaviPpuState solid_sprites() {
  TaviPpuState s = sprite_state();
  for (const uint32_t tile : {0x20U, 0x3EU, 0x61U, 113U, 114U, 189U, 226U, 229U, 230U}) {
    // A patterned tile can have transparent pixels at its left edge, which would move the first
    // written column away from the sprite's x.
    testing::write_tile(s, tile * 32, testing::solid_tile(4), 4);
  }
  return s;
}

// The first column written in row y, or -1.
int64_t first_column(const Framebuffer& f, int64_t y) {
  // The scan runs over logical columns, and written_at applies the frame's scale. Tests read a
  // result of -1 as "not drawn in this row".
  for (int64_t x = 0; x < f.logical_width(); ++x) {
    if (written_at(f, x, y)) return x;
  }
  return -1;
}

TEST(SpriteRenderer, HudSpritesMoveByTheirLayoutElement) {
  // Each element gets its own horizontal shift, so the measured shift tells which element a sprite
  // was assigned to. The vertical offsets stay 0 to keep the sampled row valid.
  HudLayout layout;
  layout[HudElement::kLives] = {1, 0};
  layout[HudElement::kShield] = {2, 0};
  layout[HudElement::kBombsBoost] = {3, 0};
  layout[HudElement::kComms] = {4, 0};
  layout[HudElement::kBossHealth] = {5, 0};
  struct Case {
    const char* name;
    SpriteEntry sprite;
    // The shift doubles as the classification: non-zero means a HUD sprite, and that decides which
    // selections must draw it.
    int32_t shift;  // 0 for world sprites
  };
  // For ordinary tiles the position decides: rows 0 to 31 in the left half are lives, 128 to 167
  // in the left half are comms, and from 168 down the left half is shield and the right half bombs
  // and boost. The halves meet at column 128. Tiles come first where they apply: 189 and 229 are
  // lives even in the middle rows, 113 to 116 are the boss meter but just in the top rows, and
  // arrow and crosshair tiles stay in the world even inside HUD rows.
  const Case cases[] = {
      {"top left: lives", {.x = 10, .y = 10, .tile = 0x20}, 1},
      {"top right: world", {.x = 200, .y = 10, .tile = 0x20}, 0},
      {"middle left: comms", {.x = 10, .y = 140, .tile = 0x20}, 4},
      {"middle right: world", {.x = 200, .y = 140, .tile = 0x20}, 0},
      {"upper middle: world", {.x = 10, .y = 100, .tile = 0x20}, 0},
      {"bottom left: shield", {.x = 10, .y = 180, .tile = 0x20}, 2},
      {"bottom right: bombs and boost", {.x = 200, .y = 180, .tile = 0x20}, 3},
      {"lives tile 189 anywhere", {.x = 200, .y = 100, .tile = 189}, 1},
      {"lives tile 229", {.x = 150, .y = 60, .tile = 229}, 1},
      {"an arrow", {.x = 119, .y = 184, .tile = 0x3E}, 0},
      {"the crosshair tile", {.x = 10, .y = 180, .tile = 0x61}, 0},
      {"a boss meter sprite", {.x = 150, .y = 10, .tile = 113}, 5},
      // Each edge of the HUD's rows, columns and meter tiles, and the first value past it.
      {"last top HUD row", {.x = 10, .y = 31, .tile = 0x20}, 1},
      {"first row below the top HUD", {.x = 10, .y = 32, .tile = 0x20}, 0},
      {"last column of the left half", {.x = 127, .y = 10, .tile = 0x20}, 1},
      {"first column of the right half", {.x = 128, .y = 10, .tile = 0x20}, 0},
      {"last row above the comms", {.x = 10, .y = 127, .tile = 0x20}, 0},
      {"first comms row", {.x = 10, .y = 128, .tile = 0x20}, 4},
      {"last comms row", {.x = 10, .y = 167, .tile = 0x20}, 4},
      {"first bottom HUD row", {.x = 10, .y = 168, .tile = 0x20}, 2},
      {"first bottom HUD row, right half", {.x = 128, .y = 168, .tile = 0x20}, 3},
      {"last boss meter tile", {.x = 150, .y = 10, .tile = 116}, 5},
      {"tile after the meter's", {.x = 150, .y = 10, .tile = 117}, 0},
      {"tile before the meter's", {.x = 150, .y = 10, .tile = 112}, 0},
      {"meter tile on the last top HUD row", {.x = 150, .y = 31, .tile = 113}, 5},
      {"meter tile below the top HUD", {.x = 150, .y = 32, .tile = 113}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaviPpuState s = solid_sprites();
    write_oam(s, 0, c.sprite);
    // Two rows into the sprite, which is inside even the smallest size.
    const int64_t row = c.sprite.y + 2;
    Framebuffer all = sprite_frame();
    draw(s, all, {.layout = &layout});
    EXPECT_EQ(first_column(all, row), c.sprite.x + c.shift);
    // The selections split the same sprites.
    Framebuffer hud = sprite_frame(), world = sprite_frame(), skipped = sprite_frame();
    draw(s, hud, {.layout = &layout, .selection = SpriteSelection::Hud});
    draw(s, world, {.layout = &layout, .selection = SpriteSelection::World});
    draw(s, skipped, {.layout = &layout, .skip_hud = true});
    // A HUD sprite shows in the Hud selection and is missing from World, and the reverse holds for
    // a world sprite. skip_hud must give the same result as selecting World.
    EXPECT_EQ(first_column(hud, row), c.shift != 0 ? c.sprite.x + c.shift : -1);
    EXPECT_EQ(first_column(world, row), c.shift != 0 ? -1 : c.sprite.x);
    EXPECT_EQ(first_column(skipped, row), c.shift != 0 ? -1 : c.sprite.x);
  }
}

TEST(SpriteRenderer, SplitHudAnchorsTheHudRowsToBothEdges) {
  struct Case {
    const char* name;
    SpriteEntry sprite;
    int64_t column;  // on a 384-wide frame with origin 64
  };
  // Three movements are possible on this frame: HUD sprites on the left keep their x, those on the
  // right move by 384 - 256 = 128, and the rest move by the origin 64. The top right counts as
  // world for layout offsets but is still anchored to the right edge here. Boss meter tiles go
  // right even from the left half: 10 + 128 = 138.
  const Case cases[] = {
      {"bottom left stays at the left edge", {.x = 10, .y = 180, .tile = 0x20}, 10},
      {"bottom right moves to the right edge", {.x = 200, .y = 180, .tile = 0x20}, 328},
      {"top left stays", {.x = 10, .y = 10, .tile = 0x20}, 10},
      {"top right moves to the right edge", {.x = 200, .y = 10, .tile = 0x20}, 328},
      {"middle rows follow the game area", {.x = 10, .y = 100, .tile = 0x20}, 74},
      {"arrows follow the game area", {.x = 119, .y = 24, .tile = 0x3E}, 183},
      {"the crosshair follows the game area", {.x = 10, .y = 180, .tile = 0x61}, 74},
      {"boss meter sprites move to the right edge", {.x = 10, .y = 10, .tile = 113}, 138},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaviPpuState s = solid_sprites();
    write_oam(s, 0, c.sprite);
    Framebuffer f = sprite_frame(384);
    // full_width goes with split_hud because the anchored columns, such as 10 and 328, lie outside
    // the centred game area of columns 64 to 319.
    draw(s, f, {.origin_x = 64, .full_width = true, .split_hud = true});
    EXPECT_EQ(first_column(f, c.sprite.y + 2), c.column);
    Framebuffer unsplit = sprite_frame(384);
    draw(s, unsplit, {.origin_x = 64, .full_width = true});
    // Without the split, HUD and world sprites alike move by the origin, so the screen keeps its
    // original arrangement.
    EXPECT_EQ(first_column(unsplit, c.sprite.y + 2), c.sprite.x + 64);
  }
}

TEST(SpriteRenderer, GameAreaClipUnlessFullWidth) {
  TaviPpuState s = solid_sprites();
  write_oam(s, 0, {.x = -6, .y = 100, .tile = 0x20});
  Framebuffer clipped = sprite_frame(384);
  draw(s, clipped, {.origin_x = 64});
  // The sprite begins at 64 - 6 = 58. Clipping cuts it at the game area's left edge, column 64,
  // leaving 2 of its 8 columns, while the full-width draw shows it from 58.
  EXPECT_EQ(first_column(clipped, 102), 64);
  Framebuffer wide = sprite_frame(384);
  draw(s, wide, {.origin_x = 64, .full_width = true});
  EXPECT_EQ(first_column(wide, 102), 58);
}

TEST(SpriteRenderer, BossMeterSpritesFollowTheMeter) {
  TaviPpuState s = solid_sprites();
  // The entry's x of 0 plays no part once meters are passed: the column is worked out from the
  // tile number and the boss maximum.
  write_oam(s, 0, {.x = 0, .y = 10, .tile = 113});
  // 200 is at least 128, so it is halved to 100, the same scaling that the boss meter's rectangles
  // use.
  MeterState meters{.meters_visible = true, .boss_max_hp = 200};
  Framebuffer f = sprite_frame();
  draw(s, f, {.meters = &meters});
  // 113 x 8 - 100 - 703 = 101, one row lower.
  EXPECT_EQ(first_column(f, 11), 101);
  // Moved down by one, the 8-row sprite covers rows 11 to 18: row 10 must be empty and row 18
  // written.
  EXPECT_FALSE(written_at(f, 101, 10));
  EXPECT_TRUE(written_at(f, 101, 18));
  // With meters hidden or a maximum of 0 there is no bar to follow, so the sprite is dropped
  // instead of staying at its own position.
  for (const MeterState hidden : {MeterState{.meters_visible = false, .boss_max_hp = 200},
                                  MeterState{.meters_visible = true, .boss_max_hp = 0}}) {
    Framebuffer none = sprite_frame();
    draw(s, none, {.meters = &hidden});
    EXPECT_THAT(none.coverage, ::testing::Each(0));
  }
  meters.boss_max_hp = 60;  // below 128: not halved
  Framebuffer small = sprite_frame();
  draw(s, small, {.meters = &meters});
  // 113 x 8 = 904, and the unhalved 60 gives column 141. A smaller maximum puts the sprite further
  // right, as the bar is shorter.
  EXPECT_EQ(first_column(small, 11), 904 - 60 - 703);
}

TEST(SpriteRenderer, DuplicateArrowsHideTheirTwin) {
  struct Case {
    const char* name;
    bool split;
    uint8_t duplicate_row;  // where the two extra arrows sit
    uint8_t twin_row;       // the arrow that is hidden when they are duplicated
    bool twin_drawn;
  };
  const Case cases[] = {
      {"two arrows at y 33 hide the one at y 24", true, 33, 24, false},
      {"two arrows at y 184 hide the one at y 193", true, 184, 193, false},
      {"only with the split HUD", false, 33, 24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaviPpuState s = solid_sprites();
    // The duplicates are two arrows side by side in the same row, at x 119 and 127. The twin
    // shares x 119, which the origin moves to column 183.
    write_oam(s, 0, {.x = 119, .y = c.duplicate_row, .tile = 0x3E});
    write_oam(s, 1, {.x = 127, .y = c.duplicate_row, .tile = 0x3E});
    write_oam(s, 2, {.x = 119, .y = c.twin_row, .tile = 0x3E});
    Framebuffer f = sprite_frame(384);
    draw(s, f, {.origin_x = 64, .full_width = true, .split_hud = c.split});
    // The twin's rows not covered by the duplicates.
    const int64_t row = c.twin_row < c.duplicate_row ? c.twin_row : c.twin_row + 7;
    EXPECT_EQ(written_at(f, 183, row), c.twin_drawn);
    // Hiding the twin must not take the duplicates with it.
    EXPECT_TRUE(written_at(f, 183, c.duplicate_row));
  }
}

TEST(SpriteRenderer, RecordedSpritesReplayToTheDirectDrawing) {
  TaviPpuState s = sprite_state(0x60);  // 16 and 32 pixel sprites
  // The set mixes clipping on the left and right, a wrap past row 255, both name tables, both
  // sizes and the flips. The last four form a full crosshair group, 16 apart with matching
  // palettes, so the recorder has a group to mark.
  const SpriteEntry sprites[] = {
      {.x = -10, .y = 10, .tile = 0x10, .palette = 1, .priority = 2, .h_flip = true},
      {.x = 100, .y = 230, .tile = 0x22, .palette = 6, .v_flip = true, .large = true},
      {.x = 250, .y = 40, .tile = 0x131, .palette = 3, .h_flip = true, .v_flip = true},
      {.x = 60, .y = 60, .tile = 0x61, .palette = 2},
      {.x = 76, .y = 60, .tile = 0x61, .palette = 2, .h_flip = true},
      {.x = 60, .y = 76, .tile = 0x61, .palette = 2, .v_flip = true},
      {.x = 76, .y = 76, .tile = 0x61, .palette = 2, .h_flip = true, .v_flip = true},
  };
  for (uint32_t i = 0; i < std::size(sprites); ++i) write_oam(s, 20 + i, sprites[i]);
  // Width 320 with origin 32 centres the game area, and scale 2 makes the comparison cover
  // enlarged pixels too.
  Framebuffer direct = sprite_frame(320, 2);
  draw(s, direct, {.origin_x = 32});
  Framebuffer recorded = sprite_frame(320, 2);
  RasterCommands commands(recorded.width, recorded.height);
  // The recorder has to be attached before drawing for the commands to be collected. The replay
  // then goes to a third frame, so its pixels can't come from either earlier draw.
  recorded.recorder = &commands;
  draw(s, recorded, {.origin_x = 32});
  Framebuffer replayed = sprite_frame(320, 2);
  replay_raster_commands(commands, replayed, nullptr, false);
  // Colours, tags and coverage are compared separately, since a replay could match in colour and
  // still mark other pixels as written or tag them differently.
  EXPECT_EQ(replayed.pixels, direct.pixels);
  EXPECT_EQ(replayed.layer_tags, direct.layer_tags);
  EXPECT_EQ(replayed.coverage, direct.coverage);
  // One copy of video memory; the crosshair's four commands are marked.
  EXPECT_EQ(commands.texels.size(), 0x10000U);
  uint32_t marked = 0;
  for (const RasterCommand& c : commands.commands) {
    EXPECT_EQ(c.kind(), RasterKind::kSprite);
    // Bit 2 of scroll_y carries the crosshair mark in a sprite command.
    marked += (c.scroll_y & 4) != 0 ? 1 : 0;
  }
  EXPECT_EQ(marked, 4U);
  // The sprite at y 230 shows only its wrapped copy at the top.
  EXPECT_EQ(commands.commands.size(), 7U);
}

TEST(SpriteRenderer, ObjectInksReadEitherNameTable) {
  TaviPpuState s = sprite_state(0x01);
  // Name table 0 counts tiles from (obsel & 3) x 512: pixel (9, 8) of tile 3 is tile 532.
  testing::write_tile(s, 532 * 32, testing::solid_tile(11), 4);
  // Pixel (9, 8) lies in the second column and second row of tiles. The next row of tiles is 16
  // numbers on, so the tile is 512 + 3 + 1 + 16 = 532.
  EXPECT_EQ(object_inks(s, 3, 16)[8 * 16 + 9], 11);
  // Name table 1 from 16,384 + 8,192: tile 0x1F0 plus one row of 16 tiles wraps at 64 KiB.
  testing::write_tile(s, (0x6000 + (0xF0 + 16) * 32) & 0xFFFF, testing::solid_tile(12), 4);
  EXPECT_EQ(object_inks(s, 0x1F0, 16)[8 * 16 + 0], 12);
  EXPECT_EQ(object_inks(s, 0x1F0, 32).size(), 32U * 32U);
}

}  // namespace
}  // namespace zorvane::render
