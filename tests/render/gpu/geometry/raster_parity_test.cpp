// The command path against the CPU replay (render/software/raster_replay.cpp:
// replay_raster_commands), byte for byte in every plane: palette indices, layer tags, dither
// pairs and surface samples. Tolerance: none (the raster passes are defined in integers).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

using testing::Picture;

// Logical size of the fixtures; physical sizes are these times the scale.
constexpr int32_t kLogicalWidth = 72;
constexpr int32_t kLogicalHeight = 30;
constexpr uint32_t kMaskOffset = 64;
constexpr uint32_t kGlyphOffset = 400;
constexpr uint32_t kTextureOffset = 1000;
constexpr uint32_t kLayerOffset = 2000;
constexpr uint32_t kVramOffset = 8192;
constexpr uint32_t kTexelBytes = kVramOffset + 0x10000;
// Inside the side data, the layer image, its tag plane and its dither-pair plane.
constexpr uint32_t kLayerWidth = 40;
constexpr uint32_t kLayerHeight = 14;
constexpr uint32_t kTagPlaneOffset = kLayerOffset + kLayerWidth * kLayerHeight;
constexpr uint32_t kPairPlaneOffset = kTagPlaneOffset + kLayerWidth * kLayerHeight;

uint32_t as_field(int32_t value) {
  return static_cast<uint32_t>(value);
}

// One command of the table, built for a render scale.
struct KindCase {
  const char* name;
  std::function<RasterCommand(int32_t scale)> command;
};

// A rectangle in logical pixels, scaled.
RasterCommand rect(int32_t s, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {.left = left * s, .top = top * s, .right = right * s, .bottom = bottom * s};
}

RasterCommand solid(int32_t s, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour,
                    uint32_t tag) {
  RasterCommand c = rect(s, l, t, r, b);
  c.even = c.odd = colour;
  c.tag = tag;
  return c;
}

const std::vector<KindCase>& kind_cases() {
  static const std::vector<KindCase> cases{
      {"solid, tag 1", [](int32_t s) { return solid(s, 2, 1, 30, 9, 5, 1); }},
      {"solid dithered, cell 3, tag 0",
       [](int32_t s) {
         RasterCommand c = solid(s, -2, -1, 40, 12, 3, 0);
         c.odd = 7, c.dither = 1, c.scroll_x = 3;
         return c;
       }},
      {"solid dithered with equal colours",
       [](int32_t s) {
         RasterCommand c = solid(s, 0, 0, 9, 9, 6, 0);
         c.dither = 1;
         return c;
       }},
      {"solid dithered, tag 3",
       [](int32_t s) {
         RasterCommand c = solid(s, 5, 5, 20, 15, 3, 3);
         c.odd = 7, c.dither = 1;
         return c;
       }},
      {"solid with a tag above 8 bits",
       [](int32_t s) {
         RasterCommand c = solid(s, 5, 5, 20, 15, 3, 0x100);
         c.odd = 9, c.dither = 1;
         return c;
       }},
      {"solid, two columns only",
       [](int32_t s) {
         RasterCommand c = solid(s, 0, 2, 48, 6, 8, 1);
         c.u = 4 * s, c.v = 9 * s + 1, c.scroll_y = kSolidColumnsOnly;
         return c;
       }},
      {"solid with the wave marker",
       [](int32_t s) {
         RasterCommand c = solid(s, 1, 2, 7, 6, 8, 1);
         c.scroll_y = kSolidPassMarker;
         return c;
       }},
      {"solid masked, dithered",
       [](int32_t s) {
         RasterCommand c = solid(s, 0, 0, 48, 20, 9, 0);
         c.odd = 4, c.dither = 1, c.texture_offset = kMaskOffset, c.u_mask = 8, c.v_mask = 16;
         c.scroll_y = kSolidMasked;
         return c;
       }},
      {"solid masked, two columns",
       [](int32_t s) {
         RasterCommand c = solid(s, 0, 0, 48, 20, 9, 1);
         c.texture_offset = kMaskOffset, c.u_mask = 8, c.v_mask = 16;
         c.u = 33, c.v = 40, c.scroll_y = kSolidMasked | kSolidColumnsOnly;
         return c;
       }},
      {"affine row",
       [](int32_t s) {
         RasterCommand c = rect(s, 3, 2, 40, 3);
         c.tag = 4, c.texture_offset = kTextureOffset, c.u_mask = 15, c.v_mask = 7;
         c.colour_base = 112, c.u = 0x0380, c.v = 0x0100, c.du = 0x00C0 / s, c.dv = -0x0040;
         c.textured = 1, c.scroll_x = 5, c.scroll_y = 2;
         return c;
       }},
      {"affine row wrapping past 16 bits, from left of the frame",
       [](int32_t s) {
         RasterCommand c = rect(s, -6, 7, 48, 8);
         c.tag = 4, c.texture_offset = kTextureOffset, c.u_mask = 31, c.v_mask = 31;
         c.colour_base = 200, c.u = 0x7F00, c.v = -0x0100, c.du = 0x0300, c.dv = 0x0111;
         c.textured = 1, c.has_surface = kWritesSurface, c.surface = {0.5F, -0.25F, 0.75F, 9.0F};
         return c;
       }},
      {"scaled image",
       [](int32_t s) {
         RasterCommand c = rect(s, 4, 2, 24, 14);
         c.tag = 1, c.texture_offset = kTextureOffset, c.u_mask = 19, c.v_mask = 11;
         c.colour_base = 16, c.u = 4 * s, c.v = 2 * s, c.du = 10, c.dv = s, c.textured = 2;
         return c;
       }},
      {"scaled silhouette, origin right of its rectangle",
       [](int32_t s) {
         RasterCommand c = rect(s, 4, 2, 24, 14);
         c.tag = 1, c.texture_offset = kTextureOffset, c.u_mask = 19, c.v_mask = 11;
         c.colour_base = 16, c.u = 9 * s, c.v = 4 * s, c.du = 10, c.dv = s, c.textured = 2;
         c.scroll_x = kScaledSilhouette | 0xC5;
         return c;
       }},
      {"stepped image, stops at the masks",
       [](int32_t s) {
         RasterCommand c = rect(s, 1, 1, 41, 19);
         c.tag = 1, c.texture_offset = kTextureOffset, c.u_mask = 15, c.v_mask = 11;
         c.colour_base = 32, c.u = 0x0080, c.v = 0x0040, c.du = 0x0180, c.dv = s;
         c.textured = 3, c.has_surface = kWritesSurface, c.surface = {1.0F, 2.0F, 3.0F, 4.0F};
         return c;
       }},
      {"sprite",
       [](int32_t s) {
         RasterCommand c = rect(s, 8, 2, 40, 18);
         c.tag = 1, c.texture_offset = kVramOffset, c.colour_base = 128, c.u = 8 * s;
         c.v = 2 * s, c.du = s, c.dv = 16, c.textured = 4, c.scroll_x = 0x2000;
         return c;
       }},
      {"sprite flipped both ways, origin left of its rectangle",
       [](int32_t s) {
         RasterCommand c = rect(s, 8, 2, 40, 18);
         c.tag = 1, c.texture_offset = kVramOffset, c.colour_base = 128, c.u = 6 * s + 1;
         c.v = 2 * s, c.du = s, c.dv = 16, c.textured = 4, c.scroll_x = 0x2000, c.scroll_y = 3;
         return c;
       }},
      {"sprite whose tiles wrap the video memory",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 32, 20);
         c.tag = 1, c.texture_offset = kVramOffset, c.colour_base = 144, c.u = 0, c.v = -4 * s;
         c.du = s, c.dv = 32, c.textured = 4, c.scroll_x = 0xFF00, c.scroll_y = 1;
         return c;
       }},
      {"layer copy",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.tag = 2, c.texture_offset = kLayerOffset, c.u_mask = kLayerWidth;
         c.v_mask = kLayerHeight, c.u = 1, c.v = 1, c.du = 1, c.dv = s, c.textured = 5;
         c.scroll_x = 1;
         return c;
       }},
      {"layer copy from twice the scale",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.tag = 2, c.texture_offset = kLayerOffset, c.u_mask = kLayerWidth;
         c.v_mask = kLayerHeight, c.u = 2, c.du = 2, c.dv = s, c.textured = 5, c.scroll_x = 1;
         return c;
       }},
      {"layer copy with a mosaic anchored left of and above the frame",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.even = as_field(-2), c.odd = as_field(-1), c.tag = 2, c.texture_offset = kLayerOffset;
         c.u_mask = kLayerWidth, c.v_mask = kLayerHeight, c.du = 1, c.dv = s, c.textured = 5;
         c.scroll_x = 3;
         return c;
       }},
      {"layer copy with tag and dither-pair planes",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.dither = 1, c.tag = 2, c.texture_offset = kLayerOffset, c.u_mask = kLayerWidth;
         c.v_mask = kLayerHeight, c.colour_base = kPairPlaneOffset + 1, c.du = 1, c.dv = s;
         c.textured = 5, c.scroll_x = 1, c.scroll_y = kTagPlaneOffset;
         return c;
       }},
      {"glyph 16 wide, dithered",
       [](int32_t s) {
         RasterCommand c = rect(s, 2, 1, 36, 19);
         c.even = 11, c.odd = 12, c.dither = 1, c.texture_offset = kGlyphOffset, c.u = 2 * s;
         c.v = 1 * s, c.du = 2 * s, c.dv = 9, c.textured = 6;
         return c;
       }},
      {"glyph 8, drawn 8",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 20, 20);
         c.even = c.odd = 13, c.tag = 1, c.texture_offset = kGlyphOffset, c.u = 3 * s;
         c.v = 2 * s, c.du = 2 * s, c.dv = 8, c.textured = 7;
         return c;
       }},
      {"glyph 8, drawn 12, dithered",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 20, 20);
         c.even = 13, c.odd = 14, c.dither = 1, c.scroll_x = 2, c.tag = 1;
         c.texture_offset = kGlyphOffset, c.u = 3 * s, c.v = 2 * s, c.du = s, c.dv = 12;
         c.textured = 7;
         return c;
       }},
      {"portrait",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.tag = 1, c.texture_offset = kTextureOffset, c.colour_base = 16, c.u = 3 * s;
         c.v = -6 * s, c.du = s, c.textured = 8;
         return c;
       }},
      {"portrait narrowed to 6/7",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.tag = 1, c.texture_offset = kTextureOffset, c.colour_base = 16, c.u = 3 * s;
         c.v = -6 * s, c.du = s, c.dv = 1, c.textured = 8;
         return c;
       }},
  };
  return cases;
}

// Commands that a damaged or hand-made list may hold: both roads must draw them alike.
const std::vector<KindCase>& bad_cases() {
  static const std::vector<KindCase> cases{
      {"mask offset not a multiple of 4",
       [](int32_t s) {
         RasterCommand c = solid(s, 0, 0, 48, 20, 9, 1);
         c.texture_offset = kMaskOffset + 2, c.u_mask = 8, c.v_mask = 16;
         c.scroll_y = kSolidMasked;
         return c;
       }},
      {"mask rows past the data",
       [](int32_t s) {
         RasterCommand c = solid(s, 0, 0, 48, 20, 9, 1);
         c.texture_offset = kTexelBytes - 64, c.u_mask = 8, c.v_mask = 16;
         c.scroll_y = kSolidMasked;
         return c;
       }},
      {"affine texture past the data",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 3, 48, 4);
         c.tag = 4, c.texture_offset = kTexelBytes - 40, c.u_mask = 31, c.v_mask = 7;
         c.u = 0x0100, c.du = 0x0100, c.dv = 0x0080, c.textured = 1;
         return c;
       }},
      {"affine texture with 32-bit masks",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 3, 48, 4);
         c.tag = 4, c.texture_offset = 0, c.u_mask = 0xFFFFFFFF, c.v_mask = 0xFFFFFFFF;
         c.u = 0x0100, c.v = 0, c.du = 0x0040, c.dv = 0x0001, c.textured = 1;
         return c;
       }},
      {"scaled image with a zero divisor",
       [](int32_t s) {
         RasterCommand c = rect(s, 4, 2, 24, 14);
         c.texture_offset = kTextureOffset, c.u_mask = 19, c.v_mask = 11, c.du = 10, c.dv = 0;
         c.textured = 2;
         return c;
       }},
      {"scaled image whose origin is far away",
       [](int32_t) {
         RasterCommand c = rect(1, 0, 0, 48, 20);
         c.tag = 1, c.texture_offset = kTextureOffset, c.u_mask = 0xFFFFFFFF, c.v_mask = 3;
         c.u = INT32_MIN, c.v = -3, c.du = 1, c.dv = 1, c.textured = 2;
         return c;
       }},
      {"scaled image reading before its texture",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.tag = 1, c.texture_offset = kTextureOffset, c.u_mask = 19, c.v_mask = 11;
         c.u = 30 * s, c.v = -4 * s, c.du = 10, c.dv = s, c.textured = 2;
         return c;
       }},
      {"stepped image with a zero divisor",
       [](int32_t s) {
         RasterCommand c = rect(s, 1, 1, 41, 19);
         c.texture_offset = kTextureOffset, c.u_mask = 15, c.v_mask = 11, c.du = 0x0180;
         c.dv = 0, c.textured = 3;
         return c;
       }},
      {"stepped texture past the data",
       [](int32_t s) {
         RasterCommand c = rect(s, 1, 1, 41, 19);
         c.tag = 1, c.texture_offset = kTexelBytes - 100, c.u_mask = 255, c.v_mask = 255;
         c.du = 0x0100, c.dv = s, c.textured = 3;
         return c;
       }},
      {"sprite without a whole video memory",
       [](int32_t s) {
         RasterCommand c = rect(s, 8, 2, 40, 18);
         c.texture_offset = kVramOffset + 1, c.u = 8 * s, c.v = 2 * s, c.du = s, c.dv = 16;
         c.textured = 4;
         return c;
       }},
      {"sprite with a zero size",
       [](int32_t s) {
         RasterCommand c = rect(s, 8, 2, 40, 18);
         c.texture_offset = kVramOffset, c.du = s, c.dv = 0, c.textured = 4;
         return c;
       }},
      {"layer image past the data",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.tag = 2, c.texture_offset = kTexelBytes - 100, c.u_mask = kLayerWidth;
         c.v_mask = kLayerHeight, c.du = 1, c.dv = s, c.textured = 5, c.scroll_x = 1;
         return c;
       }},
      {"layer dither-pair plane past the data",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.tag = 0, c.texture_offset = kLayerOffset, c.u_mask = kLayerWidth;
         c.v_mask = kLayerHeight, c.colour_base = kTexelBytes - 10, c.du = 1, c.dv = s;
         c.textured = 5, c.scroll_x = 1;
         return c;
       }},
      {"layer without a mosaic block",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.texture_offset = kLayerOffset, c.u_mask = kLayerWidth, c.v_mask = kLayerHeight;
         c.du = 1, c.dv = s, c.textured = 5;
         return c;
       }},
      {"glyph 16 stretched over a huge height",
       [](int32_t s) {
         RasterCommand c = rect(s, 2, 1, 36, 19);
         c.even = c.odd = 11, c.texture_offset = kGlyphOffset, c.u = 2 * s, c.v = 1 * s;
         c.du = 1, c.dv = INT32_MAX, c.textured = 6;
         return c;
       }},
      {"glyph 8 of an odd size",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 20, 20);
         c.even = c.odd = 13, c.texture_offset = kGlyphOffset, c.du = s, c.dv = 10;
         c.textured = 7;
         return c;
       }},
      {"portrait with a huge pixel",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.tag = 1, c.texture_offset = kTextureOffset, c.u = -INT32_MAX, c.du = INT32_MAX;
         c.dv = 1, c.textured = 8;
         return c;
       }},
      {"portrait past the data",
       [](int32_t s) {
         RasterCommand c = rect(s, 0, 0, 48, 20);
         c.texture_offset = kTexelBytes - 600, c.du = s, c.textured = 8;
         return c;
       }},
      {"unknown kind",
       [](int32_t s) {
         RasterCommand c = solid(s, 0, 0, 48, 20, 9, 1);
         c.textured = 9;
         return c;
       }},
  };
  return cases;
}

// The side data of every fixture: patterned bytes with a mask, glyphs and a layer image.
std::vector<uint8_t> fixture_texels() {
  return testing::pattern_bytes(kTexelBytes, 7);
}

// A list at `scale` holding a busy background (a dithered fill with surfaces, a tagged stripe)
// and then `c`, so that the pixels a command leaves alone are checked too.
RasterCommands fixture_list(int32_t scale, const std::vector<RasterCommand>& commands) {
  RasterCommands list(kLogicalWidth * scale, kLogicalHeight * scale);
  list.texels = fixture_texels();
  RasterCommand back = solid(scale, 0, 0, kLogicalWidth, kLogicalHeight, 21, 0);
  back.odd = 22, back.dither = 1, back.has_surface = kWritesSurface;
  back.surface = {0.0F, 1.0F, 0.0F, 40.0F};
  list.add(back);
  list.add(solid(scale, 0, 24, kLogicalWidth, 27, 23, 5));
  for (const RasterCommand& c : commands) list.add(c);
  return list;
}

void expect_both_roads_equal(const RasterCommands& list, int32_t scale, const std::string& name) {
  const Picture expected = testing::replayed(list, static_cast<uint32_t>(scale));
  for (const bool gpu_bins : {false, true}) {
    // The first draw of a case takes CPU bins, the second GPU bins (through the switch that
    // turns them on for `render`, which has no argument for them).
    const Picture actual = [&] {
      if (!gpu_bins) return testing::rendered(testing::command_raster(), list, scale, true);
      zorvane::testing::ScopedEnvironment environment;
      environment.set("ZORVANE_TEST_GPU_BINS", "1");
      return testing::rendered(testing::command_raster(), list, scale, true);
    }();
    EXPECT_EQ(testing::picture_difference(expected, actual, true), "")
        << name << " at scale " << scale << (gpu_bins ? " with GPU bins" : " with CPU bins");
  }
}

class RasterParity : public zorvane::testing::GpuDeviceTest {};

TEST_F(RasterParity, EveryKindAtScalesOneToThree) {
  for (int32_t scale = 1; scale <= 3; ++scale) {
    for (const KindCase& c : kind_cases()) {
      expect_both_roads_equal(fixture_list(scale, {c.command(scale)}), scale, c.name);
    }
  }
}

TEST_F(RasterParity, BadCommandsDrawAlikeOnBothRoads) {
  for (int32_t scale = 1; scale <= 3; ++scale) {
    for (const KindCase& c : bad_cases()) {
      expect_both_roads_equal(fixture_list(scale, {c.command(scale)}), scale, c.name);
    }
  }
}

TEST_F(RasterParity, AWholeTableInPaintersOrder) {
  for (int32_t scale = 1; scale <= 3; ++scale) {
    std::vector<RasterCommand> commands;
    for (const KindCase& c : kind_cases()) commands.push_back(c.command(scale));
    for (const KindCase& c : bad_cases()) commands.push_back(c.command(scale));
    expect_both_roads_equal(fixture_list(scale, commands), scale, "every kind");
  }
}

TEST_F(RasterParity, TheLaterOfTwoOverlappingCommandsWinsWithEitherBins) {
  // Overlapping fills of different colours and tags, one of them dithered, in both orders.
  RasterCommand first = solid(2, 2, 2, 30, 20, 40, 1);
  RasterCommand second = solid(2, 10, 6, 50, 26, 41, 0);
  second.odd = 42, second.dither = 1;
  expect_both_roads_equal(fixture_list(2, {first, second}), 2, "first, second");
  expect_both_roads_equal(fixture_list(2, {second, first}), 2, "second, first");
}

TEST_F(RasterParity, AHudFillKeepsTheModelSurfaceUnderIt) {
  RasterCommand model = solid(1, 4, 4, 40, 20, 60, 0);
  model.has_surface = kWritesSurface, model.surface = {0.25F, 0.5F, 0.75F, 12.0F};
  const RasterCommand hud = solid(1, 10, 8, 30, 12, 70, 1);
  const RasterCommands list = fixture_list(1, {model, hud});
  expect_both_roads_equal(list, 1, "hud over model");
  const Picture actual = testing::rendered(testing::command_raster(), list, 1, true);
  const size_t under_hud = 10 * list.width + 20;
  EXPECT_EQ(actual.frame.pixels[under_hud], 70);
  EXPECT_EQ(actual.surfaces.samples[under_hud].index, 60);
  EXPECT_EQ(actual.surfaces.samples[under_hud].attributes[3], 12.0F);
}

TEST_F(RasterParity, AnEmptyListDrawsAFrameOfZeroWords) {
  const RasterCommands list(40, 24);
  testing::Picture picture = testing::blank_picture(40, 24, 2);
  picture.frame.pixels.assign(picture.frame.pixels.size(), 9);
  picture.frame.layer_tags.assign(picture.frame.layer_tags.size(), 3);
  ASSERT_TRUE(testing::command_raster().render(list, picture.frame, nullptr))
      << testing::command_raster().status();
  EXPECT_EQ(testing::picture_difference(testing::replayed(list, 2), picture, false), "");
}

TEST_F(RasterParity, AtScaleTwoOnlyTagZeroPixelsKeepTheirPairs) {
  RasterCommand untagged = solid(2, 0, 0, 10, 10, 3, 0);
  untagged.odd = 7, untagged.dither = 1;
  RasterCommand tagged = solid(2, 10, 0, 20, 10, 3, 2);
  tagged.odd = 7, tagged.dither = 1;
  RasterCommands list(40, 20);
  list.add(untagged);
  list.add(tagged);
  Framebuffer target(20, 10, 2);
  target.enable_layer_tags(true);
  ASSERT_TRUE(testing::command_raster().render(list, target, nullptr));
  ASSERT_EQ(target.dither_pairs.size(), target.pixels.size());  // made by the download
  EXPECT_EQ(target.dither_pairs[0], 0x107);
  EXPECT_EQ(target.dither_pairs[1], 0x103);
  EXPECT_EQ(target.dither_pairs[25], 0);
  EXPECT_EQ(target.layer_tags[25], 2);
}

}  // namespace
}  // namespace zorvane::render
