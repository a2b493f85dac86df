/*
 * Checks what BackdropChoice decides for a background, menu choice and picture-unit state: the
 * picture or atlas, projection code, horizon, region classes, colour ramp and tints. Most cases
 * are rows of one table. The fixture's run() writes a row's inputs into the shared picture unit
 * and a BackdropFrame, calls choose() and returns the effects, which the loop compares with the
 * row's expected values. Expected colours are read back from the same picture unit, so they must
 * be looked up after run(). Three shorter tests call run() directly on the fixture's own rule
 * book.
 */
#include "render/environment/backdrop_choice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/trace.h"
#include "tests/support/backdrop_stand_ins.h"
#include "tests/support/ppu_kit.h"

namespace zorvane::render {
namespace {

using testing::backdrop_background;
using testing::bgr555;

// Palette entries first..last take one colour.
struct ColourRange {
  uint32_t first;
  uint32_t last;
  uint16_t colour;
};

// The horizon gradient by the palette entries whose colours it takes.
struct Gradient {
  uint32_t top;
  // Compared directly with horizon_class, unlike top and bottom, which are looked up in the
  // palette first. A value of 0 means no gradient, and the loop then expects a blend of 0 instead
  // of 1.
  float material;
  uint32_t bottom;
};

using Tint = std::array<float, 4>;

// One table row. Kind and style are compared for every row, so leaving them out claims they are 0.
// The optional fields and the lists are compared only where a row fills them, and the code only
// where a picture or atlas is expected. Rows use designated initialisers, so they must name the
// fields in the order declared here, which is why the camera, an input, comes after the horizon.
struct Scenario {
  const char* name;
  // In: the background, edition, flow and menu choice; the picture unit; the options; the
  // scrolls and camera; the reference palette and whether the cartridge names VRAM3ADDR.
  const char* background = "";
  bool ov = true;
  bool menu = false;
  uint32_t choice = 255;
  bool game_over = false;
  uint8_t bg_mode = 2;
  bool large_tiles = false;
  void (*snapshot)(simulation::TaviPpuState&) = nullptr;  // BG2's map and tiles
  std::vector<ColourRange> colours{};
  bool sky = true;
  bool ground = false;
  double horizontal = 100;
  // A stage's expected horizon is its fixed line less this scroll, which is why rows write 352 -
  // 40; the trace row for BG_1_2 prints the result, 312. Menu choice 2 expects 112 at scroll 40
  // and 111.5 at 40.5, so the fraction must survive.
  double vertical = 40;
  std::optional<uint16_t> reference{};  // every colour of the reference palette
  // False hands the rule book a symbol set without the reference, and the palette response must
  // then leave the tint at 1 even though the row supplies a reference palette.
  bool reference_symbol = true;
  // Expected: the library picture (or none), the projection code, kind, style and horizon.
  std::optional<uint32_t> picture{};
  float code = 0;
  uint32_t kind = 0;
  uint32_t style = 0;
  std::optional<float> horizon{};
  // An atlas must be present but have no index in the library, so a row sets either this or the
  // picture. With neither, the loop expects a null backdrop.
  bool atlas = false;  // the picture is an atlas, not a library image
  // The expected slope is minus element 3 over element 4: 8192 against 16384 gives -0.5. With
  // these defaults it is 0. The same camera gives 0 in the menu.
  std::array<int16_t, 9> camera{0, 0, 0, 0, 16384, 0, 0, 0, 0};  // in
  std::optional<float> slope{};
  std::optional<float> scroll{};
  // When nothing is chosen this is what the reset leaves, {1/512, 1/160, 1, 0}. The matching trace
  // row prints the first two as 0.00195312 and 0.00625.
  std::optional<BackdropDescriptor> descriptor{};
  std::optional<BackdropShape> shape0{};
  std::optional<BackdropShape> shape1{};
  std::vector<std::pair<uint32_t, int32_t>> regions{};  // palette entry, class
  std::optional<Gradient> gradient{};
  std::optional<uint32_t> ramp_control{};
  std::vector<std::pair<uint32_t, uint32_t>> ramp_from{};   // ramp entry, palette entry
  std::vector<std::pair<uint32_t, uint32_t>> ramp_words{};  // ramp entry, 0xBBGGRR
  std::optional<Tint> tint0{};
  std::optional<Tint> tint1{};
  // With the trace on: the start of each line written, in order. Without, no line at all.
  std::vector<std::string> trace{};
};

// OV "BG_3_5" scans from row 16 with its horizon at 136: sky entry 17 on tile rows 2-7, then a
// ground ramp down palette 2 from row 128 (entries 34, 35, 36) and palette 3's entry 50 below.
// Entry 34 lies above the rows the classes scan, so only the ramp knows it; 35 is green
// (grass), 36 and 50 red-brown (dirt).
void ramp_landscape(simulation::TaviPpuState& ppu) {
  // The map entry picks tile and palette, and a solid tile c in palette p shows palette entry 16 x
  // p + c. So (1, 1) shows 17, (2, 2) to (4, 2) show 34 to 36, and (2, 3) shows 50.
  constexpr uint16_t kMapBase = 0x1000;
  constexpr uint16_t kCharBase = 0x2000;
  ppu.bg2_map_base = kMapBase;
  ppu.bg2_char_base = kCharBase;
  // The base is doubled because it counts 16-bit words while the tile offset counts bytes; a tile
  // of 4 bits per pixel takes 32 bytes. The four solid tiles must exist before the map rows mean
  // anything.
  for (uint8_t c = 1; c <= 4; ++c)
    testing::write_tile(ppu, kCharBase * 2U + c * 32U, testing::solid_tile(c), 4);
  const auto row = [&](uint32_t ty, uint16_t entry) {
    for (uint32_t tx = 0; tx < 32; ++tx)
      testing::write_map_entry(ppu, {.map_base = kMapBase}, tx, ty, entry);
  };
  for (uint32_t ty = 2; ty <= 7; ++ty) row(ty, testing::map_entry(1, 1));
  // Tile rows are 8 pixels high, so row 16 starts at pixel 128. The horizon at 136 falls in row
  // 17, the second row of entry 34. Entry 35 follows from pixel 144, 36 from 160 and 50 from 168.
  row(16, testing::map_entry(2, 2));
  row(17, testing::map_entry(2, 2));
  row(18, testing::map_entry(3, 2));
  row(19, testing::map_entry(3, 2));
  row(20, testing::map_entry(4, 2));
  for (uint32_t ty = 21; ty < 32; ++ty) row(ty, testing::map_entry(2, 3));
  ppu.cgram[17] = bgr555(8, 12, 28);
  ppu.cgram[34] = bgr555(12, 22, 10);
  // Within the ramp, one entry is grass and one is dirt, with 34 unclassified. That is the tie the
  // ground unification row needs: grass wins, so 34, 35 and 36 all become 1 while 50 stays 3.
  // Changing these colours can break the tie.
  ppu.cgram[35] = bgr555(10, 20, 8);
  ppu.cgram[36] = bgr555(25, 10, 5);
  ppu.cgram[50] = bgr555(24, 12, 4);
}

// A 5-bit colour as the ramp keeps it: c x 8 + c / 4 per channel, red in the low byte.
uint32_t ramp_word(uint16_t colour) {
  uint32_t word = 0;
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t c = (colour >> (5 * k)) & 31;
    // The integer c / 4 repeats the top three bits below the shifted value, so 0 stays 0 and 31
    // becomes 248 + 7 = 255, which never carries into the next channel. For example, bgr555(6, 12,
    // 18) gives 49, 99 and 148, packed as 0x946331.
    word |= (c * 8 + c / 4) << (8 * k);
  }
  return word;
}

// Keeps one picture provider, library, rule book and picture unit for the length of a test.
// Anything a test or an earlier run() wrote to the palette or tiles is still there on the next
// run() unless the unit is replaced, as the table does for each row.
class BackdropChoiceTest : public ::testing::Test {
 protected:
  BackdropChoiceTest()
      : library_(pictures_.provider()),
        choice_(library_, pictures_.provider()),
        symbols_(testing::backdrop_symbols()),
        ppu_(std::make_unique<simulation::TaviPpuState>()) {}

  EnvironmentEffects run(const Scenario& s) { return run(s, choice_, symbols_); }

  // Sets only what the scenario names and does not clear the picture unit first.
  // WaterOfTheRiverStage relies on this, since it writes its palette entries before calling. The
  // effects start from a new object, so values left by an earlier run can only come through the
  // rule book or the picture unit.
  EnvironmentEffects run(const Scenario& s, BackdropChoice& choice,
                         const BackdropSymbols& symbols) {
    ppu_->bg_mode = s.bg_mode;
    ppu_->bg2_large_tiles = s.large_tiles;
    if (s.snapshot != nullptr) s.snapshot(*ppu_);
    // Runs after the snapshot so that a row's ranges override the palette the snapshot wrote.
    // Ranges are inclusive and applied in order, so a later one wins: a row can fill 81-95 with
    // grey and then replace 90, 91 and 92.
    for (const ColourRange& range : s.colours)
      for (uint32_t j = range.first; j <= range.last; ++j) ppu_->cgram[j] = range.colour;
    BackdropFrame frame;
    frame.background = backdrop_background(s.background);
    frame.ov = s.ov;
    frame.ov_menu = s.menu;
    frame.menu_choice = s.choice;
    frame.game_over = s.game_over;
    frame.ppu = ppu_.get();
    frame.options.enhanced_sky = s.sky;
    frame.options.enhanced_ground = s.ground;
    frame.horizontal = s.horizontal;
    frame.vertical = s.vertical;
    frame.time = 2;
    frame.camera = s.camera;
    // The optional stays empty unless the row asks for a reference. It has to be emplaced before
    // fill, which needs an existing array to write to.
    if (s.reference) {
      frame.reference_palette.emplace();
      frame.reference_palette->fill(*s.reference);
    }
    // Tracing is on exactly when the row lists expected lines. For the other rows the loop's size
    // check therefore proves that nothing is written with the trace off.
    frame.trace = !s.trace.empty();
    EnvironmentEffects effects;
    choice.choose(frame, symbols, effects);
    return effects;
  }

  // Must stay declared before library_ and choice_: members are constructed in declaration order,
  // and both take its provider. The library likewise comes before the rule book that is built from
  // it.
  testing::BackdropPictures pictures_;
  EnhancedBackdropLibrary library_;
  BackdropChoice choice_;
  BackdropSymbols symbols_;
  std::unique_ptr<simulation::TaviPpuState> ppu_;
};

// The size check guards the indexing below. A failed ASSERT returns from this helper only, so the
// caller goes on to its remaining checks.
void expect_near(std::span<const float> actual, std::span<const float> expected, const char* what,
                 const char* name) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-5) << name << ": " << what << "[" << i << "]";
}

TEST_F(BackdropChoiceTest, Scenarios) {
  // Fills every entry of the reference palette in the response rows. Live sky entries set to
  // bright are then twice their reference, and the tint's fourth component is expected to be 2;
  // where no response applies it stays 1.
  const uint16_t faded = bgr555(10, 5, 4);
  const uint16_t bright = bgr555(20, 10, 8);  // twice the faded colour
  // About 340.16 / 256 = 1.3288, the screen's diagonal over its width. Picture 32 is stretched by
  // this, so its scroll of 100 becomes about 132.9 and its descriptor scales shrink by the same
  // factor.
  const float wide = std::hypot(256.0F, 224.0F) / 256;
  // Several expected numbers are derived. In the menu smoothing rows the shapes take the
  // horizontal scroll plus 128, so 100.25 gives 228.25. The flat disc shows picture 24, whose
  // centre the trace row prints as (112.5, 415.5): 112.5 - 228.25 = -115.75 and 415.5 - 40.5 =
  // 375. The vortex adds 256 to a scroll of 100 for 356. For picture 9, ramp entry 11 is the mean
  // of its neighbours: entries 90 and 92 expand to 82 and 165, and 247 / 2 = 123 is 0x7B.
  const Scenario scenarios[] = {
      {.name = "landscape 8 with the sky on",
       .background = "BG_1_1C",
       .picture = 8,
       .code = 0,
       .style = 1},
      {.name = "no sky: ground fields only",
       .background = "BG_1_1C",
       .sky = false,
       .ground = true,
       .kind = 1,
       .style = 0},
      {.name = "BG_1_2 in OV",
       .background = "BG_1_2",
       .picture = 20,
       .code = 2,
       .style = 1,
       .horizon = 352 - 40},
      {.name = "BG_1_2 in retail",
       .background = "BG_1_2",
       .ov = false,
       .picture = 20,
       .code = 2,
       .style = 1,
       .horizon = 352 - 40},
      {.name = "BG_6_3 in OV",
       .background = "BG_6_3",
       .picture = 19,
       .code = 2,
       .style = 1,
       .horizon = 384 - 40},
      {.name = "BG_6_3 in retail: nothing chosen, the reset's descriptor",
       .background = "BG_6_3",
       .ov = false,
       .descriptor = BackdropDescriptor{1.0F / 512, 1.0F / 160, 1.0F, 0}},
      {.name = "menu choice 2",
       .menu = true,
       .choice = 2,
       .picture = 7,
       .code = 1,
       .style = 1,
       .horizon = 112},
      {.name = "menu choice 30",
       .menu = true,
       .choice = 30,
       .picture = 16,
       .code = 1,
       .style = 1,
       .horizon = 124 - 40},
      {.name = "BG_3_4B in mode 1", .background = "BG_3_4B", .bg_mode = 1},
      {.name = "BG_3_4B in mode 2", .background = "BG_3_4B", .picture = 23, .code = 4, .style = 1},
      {.name = "retail BG_1_4",
       .background = "BG_1_4",
       .ov = false,
       .picture = 30,
       .code = 4,
       .style = 1},
      {.name = "OV BG_1_4, large tiles",
       .background = "BG_1_4",
       .large_tiles = true,
       .picture = 26,
       .code = 4,
       .style = 1},
      {.name = "OV BG_1_4, small tiles: cloud limb",
       .background = "BG_1_4",
       .code = 9,
       .style = 1,
       .atlas = true},
      {.name = "the orbit: banded moon on the orbital surface",
       .background = "BG_5_1I",
       .code = 10,
       .style = 1,
       .horizon = 420 - 40,
       .atlas = true},
      {.name = "game over: deep space",
       .game_over = true,
       .code = 2,
       .style = 1,
       .horizon = -40,
       .atlas = true},
      {.name = "menu face planet",
       .menu = true,
       .choice = 18,
       .bg_mode = 1,
       .code = 5,
       .style = 1,
       .atlas = true},
      {.name = "menu radial rings",
       .menu = true,
       .choice = 23,
       .bg_mode = 1,
       .code = 2,
       .style = 1,
       .horizon = -40,
       .atlas = true},
      {.name = "BG_2_2: banded moon over the orbital surface of picture 28",
       .background = "BG_2_2",
       .code = 10,
       .style = 1,
       .atlas = true},
      {.name = "retail training landscape",
       .background = "BG_TRAINING",
       .ov = false,
       .picture = 8,
       .style = 1},
      {.name = "OV training: no landscape", .background = "BG_TRAINING"},
      {.name = "the vortex scrolls half a turn further",
       .background = "BG_3_7C",
       .picture = 29,
       .code = 2,
       .style = 1,
       .horizon = 112,
       .scroll = 356},
      {.name = "slope from the camera outside the menu",
       .background = "BG_1_2",
       .picture = 20,
       .code = 2,
       .style = 1,
       .camera = {0, 0, 0, 8192, 16384, 0, 0, 0, 0},
       .slope = -0.5F},
      {.name = "no slope in the menu",
       .menu = true,
       .choice = 2,
       .picture = 7,
       .code = 1,
       .style = 1,
       .camera = {0, 0, 0, 8192, 16384, 0, 0, 0, 0},
       .slope = 0},
      {.name = "the orbit from outside",
       .background = "BG_5_1E",
       .code = 10,
       .style = 1,
       .horizon = 400 - 40,
       .atlas = true},
      {.name = "menu choice 9: city moons; picture 6 keeps its lit windows",
       .menu = true,
       .choice = 9,
       .bg_mode = 1,
       .code = 8,
       .style = 1,
       .atlas = true,
       .regions = {{82, 7}, {84, 7}, {85, 0}, {86, 7}, {88, 7}}},
      {.name = "menu choice 32: cratered moon over picture 13",
       .menu = true,
       .choice = 32,
       .bg_mode = 1,
       .code = 6,
       .style = 1,
       .atlas = true},
      {.name = "BG_5_4: two cratered moons",
       .background = "BG_5_4",
       .code = 6,
       .style = 1,
       .atlas = true},
      {.name = "BG_SPECIAL: the face planet outside the menu",
       .background = "BG_SPECIAL",
       .code = 5,
       .style = 1,
       .atlas = true},
      {.name = "BG_INTRO: body 31", .background = "BG_INTRO", .picture = 25, .code = 4, .style = 1},
      {.name = "BG_3_2: body 27", .background = "BG_3_2", .picture = 24, .code = 4, .style = 1},
      {.name = "BG_6_4: the stage's two moons over its landscape, lit by its brightest blue",
       .background = "BG_6_4",
       .colours = {{77, 77, bgr555(31, 31, 0)}},
       .code = 6,
       .style = 1,
       .horizon = 352 - 40,
       .atlas = true,
       .shape0 = BackdropShape{65, 240, 8, 8},
       .shape1 = BackdropShape{98, 271, 18, 18},
       .ramp_words = {{1, 0x00FFFF}, {2, 0x00FFFF}}},
      {.name = "BG_2_3B: the river's blue entries are water",
       .background = "BG_2_3B",
       .bg_mode = 1,
       .colours = {{3, 3, bgr555(2, 8, 20)},
                   {4, 4, bgr555(20, 20, 26)},  // light grey
                   {5, 5, bgr555(20, 8, 2)}},
       .sky = false,
       .ground = true,
       .kind = 1,
       .horizon = 112,
       .regions = {{3, 5}, {4, 0}, {5, 0}}},
      {.name = "ground unification: the ramp takes its most frequent material, grass on a tie",
       .background = "BG_3_5",
       .snapshot = ramp_landscape,
       .sky = false,
       .ground = true,
       .kind = 9,
       .horizon = 136 - 40,
       .regions = {{17, 6}, {34, 1}, {35, 1}, {36, 1}, {50, 3}},
       .gradient = Gradient{34, 1, 36}},
      {.name = "no enhanced ground: the classes stay as scanned, no gradient",
       .background = "BG_3_5",
       .snapshot = ramp_landscape,
       .picture = 16,
       .code = 0,
       .style = 1,
       .regions = {{17, 6}, {34, 0}, {35, 1}, {36, 3}},
       .gradient = Gradient{0, 0, 0}},
      {.name = "palette response: the vortex's sky entries at twice the reference",
       .background = "BG_3_7C",
       .colours = {{49, 63, bright}, {65, 79, bright}},
       .reference = faded,
       .picture = 29,
       .code = 2,
       .style = 1,
       .tint0 = Tint{0, 0, 0, 2},
       .tint1 = Tint{0, 0, 0, 1}},
      {.name = "palette response: none without VRAM3ADDR",
       .background = "BG_3_7C",
       .colours = {{49, 63, bright}, {65, 79, bright}},
       .reference = faded,
       .reference_symbol = false,
       .picture = 29,
       .code = 2,
       .style = 1,
       .tint0 = Tint{0, 0, 0, 1}},
      {.name = "palette response: a planet's row is its sky, and the ground follows the sky",
       .background = "BG_3_2",
       .colours = {{17, 31, bright}},
       .reference = faded,
       .picture = 24,
       .code = 4,
       .style = 1,
       .tint0 = Tint{0, 0, 0, 2},
       .tint1 = Tint{0, 0, 0, 2}},
      {.name = "palette response: BG_5_3 ramps by saturation and drops the tints",
       .background = "BG_5_3",
       .colours = {{88, 94, bgr555(4, 8, 16)}, {104, 110, bgr555(16, 8, 4)}},
       .reference = faded,
       .picture = 7,
       .code = 1,
       .style = 1,
       .ramp_control = 2,
       .ramp_from = {{1, 88}, {7, 94}, {8, 104}, {14, 110}},
       .tint0 = Tint{0, 0, 0, 1},
       .tint1 = Tint{0, 0, 0, 1}},
      {.name = "palette response: retail picture 12 ramps by luminance from entries 1-15",
       .background = "BG_2_3A",
       .ov = false,
       .colours = {{1, 15, bgr555(6, 12, 18)}},
       .picture = 12,
       .code = 0,
       .style = 1,
       .ramp_control = 0xF58C01,
       .ramp_from = {{1, 1}, {15, 15}}},
      {.name = "palette response: retail picture 9 evens out a blue entry 91",
       .background = "BG_1_6A",
       .ov = false,
       .colours = {{81, 95, bgr555(8, 8, 8)},
                   {90, 90, bgr555(10, 10, 10)},
                   {91, 91, bgr555(2, 20, 20)},
                   {92, 92, bgr555(20, 20, 20)}},
       .picture = 9,
       .code = 0,
       .style = 1,
       .regions = {{91, 7}},
       .ramp_control = 0xDC0001,
       .ramp_from = {{1, 81}, {10, 90}, {12, 92}, {15, 95}},
       .ramp_words = {{11, 0x7B7B7B}}},
      {.name = "menu choice 26: no ramp, the sky darkened",
       .menu = true,
       .choice = 26,
       .bg_mode = 1,
       .picture = 12,
       .code = 0,
       .style = 1,
       .ramp_control = 0,
       .tint0 = Tint{0, 0, 0, 0.85F}},
      {.name = "menu choice 36: picture 22 keeps entries 57-60 unlit",
       .menu = true,
       .choice = 36,
       .bg_mode = 1,
       .picture = 22,
       .code = 0,
       .style = 1,
       .regions = {{56, 0}, {57, 7}, {60, 7}, {61, 0}}},
      {.name = "menu choice 33: entries 65 and 73 unlit",
       .menu = true,
       .choice = 33,
       .bg_mode = 1,
       .picture = 14,
       .code = 0,
       .style = 1,
       .regions = {{65, 7}, {66, 0}, {73, 7}}},
      {.name = "menu smoothing: the sub-pixel scrolls glide the panorama",
       .menu = true,
       .choice = 2,
       .horizontal = 100.25,
       .vertical = 40.5,
       .picture = 7,
       .code = 1,
       .style = 1,
       .horizon = 111.5,
       .scroll = 100.25},
      {.name = "menu smoothing: the face planet's translation",
       .menu = true,
       .choice = 18,
       .bg_mode = 1,
       .horizontal = 100.25,
       .vertical = 40.5,
       .code = 5,
       .style = 1,
       .horizon = -0.5,
       .atlas = true,
       .shape1 = BackdropShape{0, 0, 228.25F, 40.5F}},
      {.name = "menu smoothing: the city moons' offset",
       .menu = true,
       .choice = 9,
       .bg_mode = 1,
       .horizontal = 100.25,
       .vertical = 40.5,
       .code = 8,
       .style = 1,
       .atlas = true,
       .shape1 = BackdropShape{228.25F, 40.5F, 0, 0}},
      {.name = "menu smoothing: a flat disc's ellipse moves against the scroll",
       .menu = true,
       .choice = 27,
       .bg_mode = 1,
       .horizontal = 100.25,
       .vertical = 40.5,
       .picture = 24,
       .code = 3,
       .style = 1,
       .horizon = 375,
       .shape0 = BackdropShape{-115.75F, 375, 48.5F, 48.5F}},
      {.name = "panorama fit: picture 32 widened to the screen's diagonal",
       .menu = true,
       .choice = 34,
       .bg_mode = 1,
       .picture = 32,
       .code = 0,
       .style = 1,
       .scroll = 100 * wide,
       .descriptor = BackdropDescriptor{1.0F / 256 / wide, 1.0F / 136 / wide, 15.0F / 17, 0},
       .regions = {{6, 0}, {7, 7}, {31, 7}, {32, 0}}},
      {.name = "trace: a space panorama",
       .background = "BG_1_2",
       .picture = 20,
       .code = 2,
       .style = 1,
       .trace = {"enhanced-backdrop-selection: background=32 artwork=20 mode=2 ground=0 sky=1 "
                 "ovMenu=0 horizon=312 slope=0 panoramaScale=",
                 "enhanced-backdrop-palette: frame=0 bg=32 sky=0,0,0,1 surface=0,0,0,1"}},
      {.name = "trace: nothing chosen",
       .background = "BG_6_3",
       .ov = false,
       .trace = {"enhanced-backdrop-selection: background=48 artwork=-1 mode=0 ground=0 sky=0 "
                 "ovMenu=0 horizon=0 slope=0 panoramaScale=0.00195312,0.00625"}},
      {.name = "trace: a disc on the sheared layer",
       .background = "BG_3_2",
       .picture = 24,
       .code = 4,
       .style = 1,
       .trace = {"enhanced-backdrop-selection: background=320 artwork=24 mode=4 ",
                 "enhanced-backdrop-palette: frame=0 bg=320 ", "celestial-scroll: alpha=0 affine=(",
                 "celestial-registration: body=(112.5,415.5) source=("}},
      {.name = "trace: the menu's smoothing",
       .menu = true,
       .choice = 2,
       .horizontal = 100.25,
       .vertical = 40.5,
       .picture = 7,
       .code = 1,
       .style = 1,
       .trace = {"enhanced-backdrop-selection: background=0 artwork=7 mode=1 ground=0 sky=1 "
                 "ovMenu=1 horizon=111.5 ",
                 "enhanced-backdrop-palette: frame=0 bg=0 ",
                 "ov-menu-fractional: choice=2 alpha=0 x=100.25 horizon=111.5"}},
  };
  const BackdropSymbols without_reference(testing::backdrop_symbols_without_reference());
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // Every row from a fresh picture unit and a fresh rule book (its class caches are keyed by
    // background, not by the picture).
    ppu_ = std::make_unique<simulation::TaviPpuState>();
    BackdropChoice choice(library_, pictures_.provider());
    // Opened before run() so that it catches the lines choose() writes, and scoped to the
    // iteration so that one row's lines are not counted for the next.
    diagnostics::ScopedCapture capture;
    const EnvironmentEffects e = run(s, choice, s.reference_symbol ? symbols_ : without_reference);
    const std::vector<std::string> lines = capture.lines();
    // An ASSERT because the loop below indexes both lists together. Its failure ends the whole
    // test, so the rows after this one are not run; the scoped trace above names the row.
    ASSERT_EQ(lines.size(), s.trace.size());
    // rfind from position 0 can match only at the start, so this is a prefix test. Rows can stop
    // before digits they do not want to pin down, such as the values after panoramaScale=.
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].rfind(s.trace[i], 0), 0U) << lines[i];
    const bool expect_image = s.picture.has_value() || s.atlas;
    EXPECT_EQ(e.backdrop != nullptr, expect_image) << s.name;
    if (s.picture) {
      // Compares by the image's place in library_, which is why the library is shared by all rows
      // while the rule book is rebuilt for each.
      EXPECT_EQ(library_.index_of(e.backdrop), s.picture) << s.name;
    } else if (s.atlas && e.backdrop != nullptr) {
      EXPECT_FALSE(library_.index_of(e.backdrop)) << s.name;
    }
    if (expect_image) {
      // Exact comparison is fine here because the codes are small whole numbers, which a float
      // holds exactly.
      EXPECT_EQ(e.descriptor[3], s.code) << s.name;
    }
    EXPECT_EQ(e.kind, s.kind) << s.name;
    EXPECT_EQ(e.style, s.style) << s.name;
    if (s.horizon) {
      EXPECT_FLOAT_EQ(e.horizon_offset, *s.horizon) << s.name;
    }
    if (s.slope) {
      EXPECT_FLOAT_EQ(e.horizon_slope, *s.slope) << s.name;
    }
    if (s.scroll) {
      EXPECT_FLOAT_EQ(e.scroll, *s.scroll) << s.name;
    }
    if (s.descriptor) expect_near(e.descriptor, *s.descriptor, "descriptor", s.name);
    if (s.shape0) expect_near(e.shapes[0], *s.shape0, "q[0]", s.name);
    if (s.shape1) expect_near(e.shapes[1], *s.shape1, "q[1]", s.name);
    // Only the listed entries are checked. Rows usually name both sides of a boundary, such as 56
    // and 57 or 60 and 61, so a range that is off by one fails.
    for (const auto& [entry, expected] : s.regions)
      EXPECT_EQ(e.regions[entry], expected) << s.name << ": region " << entry;
    if (s.gradient) {
      // Reads the palette after run(), when it holds this row's colours. Gradient{0, 0, 0} thus
      // looks up entry 0, which is still zero in the fresh picture unit of that row.
      const auto colour = [&](uint32_t entry) { return expand_bgr555(ppu_->cgram[entry]); };
      EXPECT_EQ(e.horizon_colour_top, colour(s.gradient->top)) << s.name;
      EXPECT_EQ(e.horizon_class, s.gradient->material) << s.name;
      EXPECT_EQ(e.horizon_colour_bottom, colour(s.gradient->bottom)) << s.name;
      EXPECT_EQ(e.horizon_blend, s.gradient->material == 0 ? 0.0F : 1.0F) << s.name;
    }
    if (s.ramp_control) {
      EXPECT_EQ(e.ramp[0], *s.ramp_control) << s.name;
    }
    // For entries copied from the palette, with the expected word computed from the live colour.
    // In the BG_5_3 row two runs of seven are joined: 1 to 7 come from 88 to 94, and 8 to 14 from
    // 104 to 110. Entry 0 is the control word and is checked separately above.
    for (const auto& [index, entry] : s.ramp_from)
      EXPECT_EQ(e.ramp[index], ramp_word(ppu_->cgram[entry])) << s.name << ": ramp " << index;
    // Literal words are for entries that are worked out instead of copied, such as an average of
    // two neighbours or the brightest blue.
    for (const auto& [index, word] : s.ramp_words)
      EXPECT_EQ(e.ramp[index], word) << s.name << ": ramp " << index;
    if (s.tint0) expect_near(e.tints[0], *s.tint0, "tint 0", s.name);
    if (s.tint1) expect_near(e.tints[1], *s.tint1, "tint 1", s.name);
  }
}

// Runs three scenarios in turn on the same rule book and picture unit, unlike the table. It also
// covers what a table row has no field for, such as the gain.
TEST_F(BackdropChoiceTest, PanoramaFitAndDeepSpaceClasses) {
  // Menu choice 34 shows picture 32 with p0 = 1/256: widened by hypot(256, 224) / 256.
  const EnvironmentEffects wide = run({.name = "", .menu = true, .choice = 34, .bg_mode = 1});
  const float s = std::hypot(256.0F, 224.0F) / 256;
  // The value is about 0.00294, so the tolerance is far tighter than the 1e-5 used by expect_near.
  EXPECT_NEAR(wide.descriptor[0], 1.0F / 256 / s, 1e-7);
  EXPECT_NEAR(wide.scroll, 100 * s, 1e-3);
  // Covers the whole range 7 to 31, where the table row tests only its two ends and the entry
  // after it.
  for (uint32_t j = 7; j <= 31; ++j) EXPECT_EQ(wide.regions[j], 7);
  EXPECT_EQ(wide.regions[32], 0);
  // A 1/512 panorama keeps its descriptor.
  const EnvironmentEffects plain = run({.name = "", .background = "BG_1_1C"});
  EXPECT_FLOAT_EQ(plain.descriptor[0], 1.0F / 512);

  const EnvironmentEffects deep = run({.name = "", .game_over = true});
  EXPECT_EQ(deep.gain, 1);
  EXPECT_EQ(deep.regions[0], 0);
  // Entries 74 and 75 are the two sides of the boundary where deep space switches from class 0 to
  // class 7.
  EXPECT_EQ(deep.regions[74], 0);
  EXPECT_EQ(deep.regions[75], 7);
  EXPECT_EQ(deep.horizon_slope, 0);
}

TEST_F(BackdropChoiceTest, WaterOfTheRiverStage) {
  // Packed by hand with red in the low five bits, green above it and blue on top; the shifts bind
  // tighter than the ors. Here blue leads green by 12, in the light grey of entry 4 by only 6, and
  // entry 5 swaps this entry's red and blue.
  ppu_->cgram[3] = static_cast<uint16_t>(2 | 8 << 5 | 20 << 10);    // blue water
  ppu_->cgram[4] = static_cast<uint16_t>(20 | 20 << 5 | 26 << 10);  // light grey: not water
  ppu_->cgram[5] = static_cast<uint16_t>(20 | 8 << 5 | 2 << 10);    // red: not water
  const EnvironmentEffects e =
      run({.name = "", .background = "BG_2_3B", .bg_mode = 1, .sky = false, .ground = true});
  EXPECT_EQ(e.kind, 1U);
  EXPECT_FLOAT_EQ(e.horizon_offset, 112);
  EXPECT_EQ(e.regions[3], 5);
  EXPECT_EQ(e.regions[4], 0);
  EXPECT_EQ(e.regions[5], 0);
  EXPECT_EQ(e.backdrop, nullptr);
}

// No snapshot is drawn, so kind 9 here comes from the background with the ground option on and
// does not depend on any map or tile content.
TEST_F(BackdropChoiceTest, ResetAndRedSand) {
  // Kind AUTO on "BG_3_5" becomes red sand; the reset clears the gain and the shapes.
  const EnvironmentEffects e =
      run({.name = "", .background = "BG_3_5", .sky = false, .ground = true});
  EXPECT_EQ(e.kind, 9U);
  EXPECT_EQ(e.gain, 0);
  EXPECT_EQ(e.shapes, BackdropShapes{});
  EXPECT_EQ(e.descriptor, (BackdropDescriptor{1.0F / 512, 1.0F / 160, 1.0F, 0}));
  // Reads the rule book's own state, so it has to follow the run on the same choice_. With the sky
  // off no picture is chosen and the result is empty.
  EXPECT_EQ(choice_.landscape_picture(), std::nullopt);
}

}  // namespace
}  // namespace zorvane::render
