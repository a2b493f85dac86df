// Replay against the reference painter: one row per command kind and flag, each drawn over a
// busy background so that pixels a kind leaves alone are checked too.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/software/raster_replay.h"
#include "tests/render/software/reference_painter.h"

namespace zorvane::render {
namespace {

// The frame size shared by the list and the target. The cases below are laid out for it: several
// end exactly at column 48 or row 20, and others start left of or above it.
constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 20;
// The offsets from here on are byte positions in the list's texel buffer. This one also has to
// suit the masked fills: 64 is accepted, while the unaligned case uses 66 and must draw nothing.
constexpr uint32_t kMaskOffset = 64;
constexpr uint32_t kTextureOffset = 1000;
constexpr uint32_t kGlyphOffset = 400;
// The layer cases use an image of 24 x 10 = 240 bytes, so it ends at 2240, before the tag plane
// begins at 3000.
constexpr uint32_t kLayerOffset = 2000;
constexpr uint32_t kTagPlaneOffset = 3000;
// Pairs take two bytes each, so 240 of them end at 5480. The command stores this offset plus one
// in colour_base, which leaves 0 free to mean that there is no pair plane.
constexpr uint32_t kPairPlaneOffset = 5000;
// Video memory is a window of 0x10000 bytes from here, so it overlaps the other data. That does no
// harm, because replay reads the buffer and both painters see the same bytes.
constexpr uint32_t kVramOffset = 100;

// Lets a negative coordinate travel in an unsigned field: -2 is stored as 0xFFFFFFFE and gives -2
// again when converted back to int32_t. The mosaic case needs this for its anchor, which it keeps
// in even and odd.
uint32_t as_field(int32_t value) {
  return static_cast<uint32_t>(value);
}

struct KindCase {
  const char* name;
  RasterCommand command;
  // False means that the command must leave the target exactly as it was, although add keeps it in
  // the list.
  bool draws = true;
};

// Designators must follow the field order of RasterCommand, and a field left out keeps its
// default. The value of textured picks the kind: none for solids, 1 affine row, 2 scaled, 3
// stepped, 4 sprite, 5 layer, 6 and 7 glyphs, 8 portrait. Other fields change meaning with the
// kind. For example, scroll_x is the dither cell of a solid but the mosaic size of a layer, and
// scroll_y holds flags for a solid but the tag plane's offset for a layer with dither set.
const KindCase kKindCases[] = {
    {"solid", {.left = 2, .top = 1, .right = 30, .bottom = 9, .even = 5, .odd = 5, .tag = 1}},
    {"solid dithered, cell 3, tag 0",
     {.left = -2,
      .top = -1,
      .right = 40,
      .bottom = 12,
      .even = 3,
      .odd = 7,
      .dither = 1,
      .scroll_x = 3}},
    {"solid dithered with equal colours",
     {.left = 0, .top = 0, .right = 9, .bottom = 9, .even = 6, .odd = 6, .dither = 1}},
    {"solid dithered, tag 3",
     {.left = 5, .top = 5, .right = 20, .bottom = 15, .even = 3, .odd = 7, .dither = 1, .tag = 3}},
    {"solid, two columns only",
     {.left = 0,
      .top = 2,
      .right = 48,
      .bottom = 6,
      .even = 8,
      .odd = 8,
      .u = 4,
      .v = 9,
      .scroll_y = kSolidColumnsOnly}},
    {"solid with pass marker",
     {.left = 1,
      .top = 2,
      .right = 7,
      .bottom = 6,
      .even = 8,
      .odd = 8,
      .scroll_y = kSolidPassMarker}},
    {"solid masked",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .even = 9,
      .odd = 4,
      .dither = 1,
      .texture_offset = kMaskOffset,
      .u_mask = 8,
      .v_mask = 16,
      .scroll_y = kSolidMasked}},
    {"solid masked, two columns",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .even = 9,
      .odd = 9,
      .texture_offset = kMaskOffset,
      .u_mask = 8,
      .v_mask = 16,
      .u = 33,
      .v = 40,
      .scroll_y = kSolidMasked | kSolidColumnsOnly}},
    {"solid masked, unaligned mask",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .even = 9,
      .odd = 9,
      .texture_offset = kMaskOffset + 2,
      .u_mask = 8,
      .v_mask = 16,
      .scroll_y = kSolidMasked},
     false},
    {"affine row",
     {.left = 3,
      .top = 2,
      .right = 40,
      .bottom = 3,
      .tag = 4,
      .texture_offset = kTextureOffset,
      .u_mask = 15,
      .v_mask = 7,
      .colour_base = 112,
      .u = 0x0380,
      .v = 0x0100,
      .du = 0x00C0,
      .dv = -0x0040,
      .textured = 1,
      .scroll_x = 5,
      .scroll_y = 2}},
    {"affine row wrapping past 16 bits, from left of the frame",
     {.left = -6,
      .top = 7,
      .right = 48,
      .bottom = 8,
      .tag = 4,
      .texture_offset = kTextureOffset,
      .u_mask = 31,
      .v_mask = 31,
      .colour_base = 200,
      .u = 0x7F00,
      .v = -0x0100,
      .du = 0x0300,
      .dv = 0x0111,
      .textured = 1}},
    {"scaled image",
     {.left = 4,
      .top = 2,
      .right = 24,
      .bottom = 14,
      .tag = 1,
      .texture_offset = kTextureOffset,
      .u_mask = 19,
      .v_mask = 11,
      .colour_base = 16,
      .u = 4,
      .v = 2,
      .du = 10,
      .dv = 2,
      .textured = 2}},
    {"scaled silhouette",
     {.left = 4,
      .top = 2,
      .right = 24,
      .bottom = 14,
      .tag = 1,
      .texture_offset = kTextureOffset,
      .u_mask = 19,
      .v_mask = 11,
      .colour_base = 16,
      .u = 4,
      .v = 2,
      .du = 10,
      .dv = 2,
      .textured = 2,
      .scroll_x = kScaledSilhouette | 0xC5}},
    {"stepped image, stops at the masks",
     {.left = 1,
      .top = 1,
      .right = 41,
      .bottom = 19,
      .tag = 1,
      .texture_offset = kTextureOffset,
      .u_mask = 15,
      .v_mask = 11,
      .colour_base = 32,
      .u = 0x0080,
      .v = 0x0040,
      .du = 0x0180,
      .dv = 2,
      .textured = 3}},
    {"sprite",
     {.left = 8,
      .top = 2,
      .right = 40,
      .bottom = 18,
      .tag = 1,
      .texture_offset = kVramOffset,
      .colour_base = 128,
      .u = 8,
      .v = 2,
      .du = 2,
      .dv = 16,
      .textured = 4,
      .scroll_x = 0x2000}},
    {"sprite flipped both ways",
     {.left = 8,
      .top = 2,
      .right = 40,
      .bottom = 18,
      .tag = 1,
      .texture_offset = kVramOffset,
      .colour_base = 128,
      .u = 8,
      .v = 2,
      .du = 2,
      .dv = 16,
      .textured = 4,
      .scroll_x = 0x2000,
      .scroll_y = 3}},
    {"sprite whose tiles wrap the video memory",
     {.left = 0,
      .top = 0,
      .right = 32,
      .bottom = 20,
      .tag = 1,
      .texture_offset = kVramOffset,
      .colour_base = 144,
      .u = 0,
      .v = -4,
      .du = 1,
      .dv = 32,
      .textured = 4,
      .scroll_x = 0xFF00,
      .scroll_y = 4}},
    {"layer copy",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .tag = 2,
      .texture_offset = kLayerOffset,
      .u_mask = 24,
      .v_mask = 10,
      .u = 1,
      .v = 1,
      .du = 1,
      .dv = 2,
      .textured = 5,
      .scroll_x = 1}},
    {"layer copy from scale 2 to scale 3",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .tag = 2,
      .texture_offset = kLayerOffset,
      .u_mask = 24,
      .v_mask = 10,
      .u = 2,
      .v = 0,
      .du = 2,
      .dv = 3,
      .textured = 5,
      .scroll_x = 1}},
    {"layer copy with a mosaic anchored left of and above the frame",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .even = as_field(-2),
      .odd = as_field(-1),
      .tag = 2,
      .texture_offset = kLayerOffset,
      .u_mask = 24,
      .v_mask = 10,
      .u = 0,
      .v = 0,
      .du = 1,
      .dv = 2,
      .textured = 5,
      .scroll_x = 3}},
    {"layer copy with tag and dither-pair planes",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .dither = 1,
      .tag = 2,
      .texture_offset = kLayerOffset,
      .u_mask = 24,
      .v_mask = 10,
      .colour_base = kPairPlaneOffset + 1,
      .u = 0,
      .v = 0,
      .du = 1,
      .dv = 2,
      .textured = 5,
      .scroll_x = 1,
      .scroll_y = kTagPlaneOffset}},
    {"glyph 16 wide, dithered",
     {.left = 2,
      .top = 1,
      .right = 36,
      .bottom = 19,
      .even = 11,
      .odd = 12,
      .dither = 1,
      .texture_offset = kGlyphOffset,
      .u = 2,
      .v = 1,
      .du = 2,
      .dv = 9,
      .textured = 6}},
    {"glyph 8, drawn 8",
     {.left = 0,
      .top = 0,
      .right = 20,
      .bottom = 20,
      .even = 13,
      .odd = 13,
      .tag = 1,
      .texture_offset = kGlyphOffset,
      .u = 3,
      .v = 2,
      .du = 2,
      .dv = 8,
      .textured = 7}},
    {"glyph 8, drawn 12",
     {.left = 0,
      .top = 0,
      .right = 20,
      .bottom = 20,
      .even = 13,
      .odd = 13,
      .tag = 1,
      .texture_offset = kGlyphOffset,
      .u = 3,
      .v = 2,
      .du = 1,
      .dv = 12,
      .textured = 7}},
    {"portrait",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .tag = 1,
      .texture_offset = kTextureOffset,
      .colour_base = 16,
      .u = 3,
      .v = -6,
      .du = 1,
      .textured = 8}},
    {"portrait narrowed to 6/7",
     {.left = 0,
      .top = 0,
      .right = 48,
      .bottom = 20,
      .tag = 1,
      .texture_offset = kTextureOffset,
      .colour_base = 16,
      .u = 3,
      .v = -6,
      .du = 1,
      .dv = 1,
      .textured = 8}},
};

// A target with every plane on and something already in each.
Framebuffer busy_target() {
  // The tests build a fresh target for each painter and compare the results, so this must give
  // identical contents on every call.
  Framebuffer f(kWidth, kHeight, 1);
  // The optional planes have to be switched on before they are filled, since the loop over the
  // pairs below relies on their size.
  f.enable_layer_tags(true);
  f.enable_dither_pairs(true);
  f.begin_write_coverage();
  // Filled to the size the constructor chose, with a different seed from the tags so that the two
  // planes do not mirror each other.
  f.pixels = testing::pattern_bytes(f.pixels.size(), 3);
  const auto tags = testing::pattern_bytes(f.pixels.size(), 4, 6);
  f.layer_tags.assign(tags.begin(), tags.end());
  // Because 48 is divisible by 3, the marks fall in columns 0, 3, 6 up to 45 of each row. A fill
  // that should clear pairs and one that should leave them alone therefore give different results.
  for (size_t i = 0; i < f.dither_pairs.size(); i += 3) f.dither_pairs[i] = 0x1EE;
  return f;
}

RasterCommands list_with_texels() {
  RasterCommands list(kWidth, kHeight);
  // The length is exactly enough for the video memory window that starts at kVramOffset. A sprite
  // command without its whole window draws nothing, so a shorter buffer would break the sprite
  // cases.
  list.texels = testing::pattern_bytes(0x10000 + kVramOffset, 7);
  return list;
}

// Runs each case alone, so a mismatch is reported under the name of the kind that caused it.
TEST(RasterReplayKinds, EachKindMatchesTheReferencePainter) {
  for (const KindCase& c : kKindCases) {
    RasterCommands list = list_with_texels();
    list.add(c.command);
    // add drops rectangles that miss the frame. Without this check, a case with a mistyped
    // rectangle would compare two untouched targets and agree.
    ASSERT_EQ(list.commands.size(), 1U) << c.name;
    Framebuffer expected = busy_target();
    testing::paint_reference(list, expected);
    Framebuffer actual = busy_target();
    // No surface buffer is passed, and the last argument asks for no clearing, so the busy
    // background survives wherever the command does not draw.
    replay_raster_commands(list, actual, nullptr, false);
    EXPECT_EQ(testing::first_difference(expected, actual), "") << c.name;
    // Agreement alone would also hold if both painters drew nothing. Comparing with an untouched
    // target proves that the command changed something, or, for the unaligned mask, that it
    // changed nothing.
    EXPECT_EQ(testing::first_difference(busy_target(), actual) != "", c.draws) << c.name;
  }
}

// The commands overlap heavily, so the result depends on their order. This also catches what the
// single runs cannot: settings carried over from one command to the next, or tags and pairs of an
// earlier command wrongly kept under a later one.
TEST(RasterReplayKinds, AWholeListMatchesTheReferencePainterInPaintersOrder) {
  RasterCommands list = list_with_texels();
  // All cases can share one list because their offsets refer to the same texel buffer, which is
  // not changed in between.
  for (const KindCase& c : kKindCases) list.add(c.command);
  Framebuffer expected = busy_target();
  testing::paint_reference(list, expected);
  Framebuffer actual = busy_target();
  replay_raster_commands(list, actual, nullptr, false);
  // The case that draws nothing is part of the list as well, so skipping it must not disturb the
  // commands after it.
  EXPECT_EQ(testing::first_difference(expected, actual), "");
}

}  // namespace
}  // namespace zorvane::render
