// The faces packer: kinds, corners and polygons, the material of each face, textures and their
// replacements within the texel budget, the colour-warp forms and prepared faces.
#include "render/gpu/packing/packed_faces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "render/software/replacement_textures.h"
#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/model_kit.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAre;
using testing::face;
using testing::kBase;
using testing::native_pose;
using testing::refusal;

// The same value serves as the texture's id and as the colour entry that names it, so a face whose
// colour index reaches this entry finds the texture.
constexpr uint16_t kTextureEntry = 0x4005;  // a colour entry naming texture 0x4005

// Ten points, plain colours 1-15 in entries 0-14, entry 15 the texture, entry 16 a checkerboard.
assets::Shape textured_shape() {
  assets::Shape shape = testing::flat_shape(std::vector<assets::Vec3i>(10));
  shape.name = "TEST_SHAPE";
  shape.header.address = 0x018000;
  // The order of these pushes matters: this entry lands at index 15 and the next at 16, and the
  // tests write those two indices straight into their faces.
  shape.colours.push_back(kTextureEntry);
  shape.colours.push_back(0x0021);
  // Four by two texels, so the coordinate masks are 3 and 1 and a face needs 8 pixels to be
  // present.
  assets::TextureImage texture = testing::texture(kTextureEntry, 4, 2, 9);
  texture.source = 0x034567;
  // Four u, v pairs: (1, 2), (3, 4), (5, 6) and (7, 8).
  texture.coordinates = {1, 2, 3, 4, 5, 6, 7, 8};
  shape.textures.push_back(texture);
  // Three records make 3 the value that means "no record" in the packed polygons.
  shape.visibility.resize(3);
  return shape;
}

// The tree is packed afresh from the given shape on each call, so a test may change the shape
// between calls without the faces and the tree falling out of step.
PackedFaces pack_list(const assets::Shape& shape, const RenderPose& pose = native_pose(),
                      const RenderSettings& settings = {}) {
  return pack_faces(shape, pack_bsp(shape, false), pose, settings);
}

TEST(PackedFaces, KindsCornersAndPolygonHeaders) {
  assets::Shape shape = textured_shape();
  shape.faces = {face({0, 1, 2, 3}, 0, 2),  // polygon, record 2
                 face({4, 5}, 1, -1),       // line, no record
                 face({6}, 2, 3, 1),        // point face, record 3 = the count: none
                 face({7}, 3),              // one vertex, not a point: empty
                 face({}, 4)};
  RenderSettings settings;
  // Culling shows up as a winding flag on the polygon alone; the line, the point and the two empty
  // faces below are expected without it.
  settings.cull_back_faces = 1;
  const PackedFaces packed = pack_list(shape, native_pose(), settings);
  EXPECT_THAT(packed.primitives, ElementsAre(PackedPrimitive::kPolygon, PackedPrimitive::kLine,
                                             PackedPrimitive::kPoint, PackedPrimitive::kEmpty,
                                             PackedPrimitive::kEmpty));
  EXPECT_FALSE(packed.all_polygons);
  ASSERT_EQ(packed.polygons.size(), 5u);
  // Gathers the four header words for one comparison. In the third of them, a face with no record
  // (-1) and a face naming record 3 both read 3, the record count.
  const auto polygon = [&](size_t i) {
    const PackedPolygon& p = packed.polygons[i];
    return std::array<uint32_t, 4>{p.first_corner, p.corner_count, p.visibility, p.flags};
  };
  EXPECT_EQ(polygon(0), (std::array<uint32_t, 4>{0, 4, 2, kPolygonNearClip | kPolygonWindingCull}));
  EXPECT_EQ(polygon(1), (std::array<uint32_t, 4>{4, 2, 3, kPolygonNearClip | kPolygonLine}));
  EXPECT_EQ(polygon(2), (std::array<uint32_t, 4>{6, 1, 3, kPolygonNearClip | kPolygonPoint}));
  EXPECT_EQ(polygon(3), (std::array<uint32_t, 4>{7, 0, 3, kPolygonNearClip}));
  EXPECT_EQ(polygon(4), (std::array<uint32_t, 4>{8, 0, 3, kPolygonNearClip}));
  // 4 + 2 + 1 + 1 + 0 corners. The lone vertex of the fourth face is still stored although its
  // polygon counts 0 corners, which is why the fifth face starts at 8 and not at 7.
  ASSERT_EQ(packed.corners.size(), 8u);
  EXPECT_EQ(packed.corners[5].vertex, 5u);
  // Face 1 uses colour index 1, and entry 1 holds plain colour 2.
  EXPECT_EQ(packed.materials[1].even, kBase + 2u);
  EXPECT_TRUE(packed.texels.empty());

  // An exploding pose tests no record: every face gets the sentinel.
  RenderPose exploding = native_pose();
  exploding.explosion = 4;
  EXPECT_EQ(pack_list(shape, exploding).polygons[0].visibility, 3u);

  const PackedFaces none = pack_list(assets::Shape{});
  EXPECT_TRUE(none.corners.empty() && none.polygons.empty() && none.materials.empty() &&
              none.texels.empty() && none.primitives.empty());
  // With no faces there is nothing that fails to be a polygon, so the flag stays true.
  EXPECT_TRUE(none.all_polygons);
}

TEST(PackedFaces, CornerLimitIs32) {
  assets::Shape shape = textured_shape();
  assets::Face big;
  // The same vertex 32 times over: the limit counts corners, not distinct vertices.
  big.vertices.assign(32, 1);
  shape.faces = {big};
  EXPECT_EQ(pack_list(shape).polygons[0].corner_count, 32u);
  shape.faces[0].vertices.push_back(1);
  EXPECT_EQ(refusal([&] { pack_list(shape); }), "GPU polygon corner limit exceeded");
  // Being a point does not lift the limit: the 33 vertices are refused even though the face would
  // be drawn as a point.
  shape.faces[0].is_point = 1;
  EXPECT_EQ(refusal([&] { pack_list(shape); }), "GPU polygon corner limit exceeded");
}

TEST(PackedFaces, MaterialsCarryColoursTagsAndSurfaceEffects) {
  assets::Shape shape = textured_shape();
  // A polygon and a line share checkerboard entry 16, so differences between their materials come
  // from the kind of face and not from the colour.
  shape.faces = {face({0, 1, 2}, 16), face({0, 1}, 16)};
  RenderPose pose = native_pose();
  pose.dust_layer = true;
  const PackedFaces plain = pack_list(shape, pose);
  // Entry 16 is 0x0021: the low nibble 1 gives the even colour and the next nibble 2 the odd one.
  // As they differ, dither is set.
  EXPECT_EQ(plain.materials[0].even, kBase + 1u);
  EXPECT_EQ(plain.materials[0].odd, kBase + 2u);
  EXPECT_EQ(plain.materials[0].dither, 1u);
  EXPECT_EQ(plain.materials[0].tag, 3u);
  pose.alternate_layer = true;
  EXPECT_EQ(pack_list(shape, pose).materials[1].tag, 5u);

  // One pose change and the surface words expected for the polygon. Effects are packed into
  // scroll_y as flag bits, and du and dv are non-zero in just the plain wabble row.
  struct Row {
    const char* name;
    std::function<void(RenderPose&)> change;
    uint32_t scroll_y;
    int32_t du = 0;
    int32_t dv = 0;
  };
  const Row rows[] = {
      {"none", [](RenderPose&) {}, 0},
      {"cel", [](RenderPose& p) { p.cel = true; }, kSurfaceCel},
      {"wire 0xA5", [](RenderPose& p) { p.wire_mode = 0xA5; }, 0xA5u << 1},
      {"wobble 3", [](RenderPose& p) { p.wobble_mode = 3; },
       kSurfaceWobbleHigh | kSurfaceWobbleLow},
      {"wabble",
       [](RenderPose& p) {
         // Wabble passes the sine offset through as du, sign kept, and takes dv from the frame:
         // 0x123 gives 3, its lowest hex digit.
         p.wabble = true;
         p.sine_offset = -300;
         p.frame = 0x123;
       },
       kSurfaceWabble, -300, 3},
      {"wabble under wobble bit 0",
       [](RenderPose& p) {
         // The two effects combine here: the wabble flag is kept and bit 0 of the wobble mode adds
         // the low wobble flag.
         p.wabble = true;
         p.wobble_mode = 1;
       },
       kSurfaceWabble | kSurfaceWobbleLow},
      {"wabble under cel",
       [](RenderPose& p) {
         // Cel wins over wabble: the cel flag is expected alone, with no wabble bit and no du or
         // dv.
         p.wabble = true;
         p.cel = true;
       },
       kSurfaceCel},
  };
  for (const Row& row : rows) {
    // Each row starts from a fresh pose so that no effect leaks into the next row.
    RenderPose p = native_pose();
    row.change(p);
    const PackedFaces packed = pack_list(shape, p);
    EXPECT_EQ(packed.materials[0].scroll_y, row.scroll_y) << row.name;
    EXPECT_EQ(packed.materials[0].du, row.du) << row.name;
    EXPECT_EQ(packed.materials[0].dv, row.dv) << row.name;
    // Surface effects belong to polygons; the line's word stays 0 in each row.
    EXPECT_EQ(packed.materials[1].scroll_y, 0u) << row.name << " (line)";
  }
}

TEST(PackedFaces, ATextureIsStoredOnceAndItsCornersTakeItsCoordinatePairs) {
  assets::Shape shape = textured_shape();
  // Nine users of one texture prove the sharing, and five corners on a four-pair texture force the
  // coordinates to wrap round.
  for (int i = 0; i < 9; ++i) shape.faces.push_back(face({0, 1, 2, 3, 4}, 15));
  shape.faces.push_back(face({5}, 15, -1, 1));  // a textured point
  shape.faces.push_back(face({0, 1}, 15));      // a line: never textured
  RenderPose pose = native_pose();
  // Scroll and cel are set together to show which of them gets scroll_y, since both are packed
  // into that word.
  pose.texture_scroll = {7, 9};
  pose.cel = true;
  const PackedFaces packed = pack_list(shape, pose);
  // The 4 x 2 texels appear once, although ten faces use them; each of those faces therefore
  // points at offset 0.
  EXPECT_EQ(packed.texels.size(), 8u);
  for (int i = 0; i < 10; ++i) {
    const RasterCommand& m = packed.materials[i];
    EXPECT_EQ(m.texture_offset, 0u);
    EXPECT_EQ(m.textured, 1u);
    // The masks are the texture's width and height less one: 4 - 1 = 3 and 2 - 1 = 1.
    EXPECT_EQ(m.u_mask, 3u);
    EXPECT_EQ(m.v_mask, 1u);
    EXPECT_EQ(m.colour_base, kBase);
    EXPECT_EQ(m.even, kBase + 15u);
    EXPECT_EQ(m.scroll_x, 7u);
    EXPECT_EQ(m.scroll_y, 9u);  // the scroll replaces the surface effects
    EXPECT_EQ(m.tag, i < 9 ? 4u : 1u);
    // A textured face is never cut at the eye plane; a textured point is.
    EXPECT_EQ(packed.polygons[i].flags & kPolygonNearClip, i < 9 ? 0u : kPolygonNearClip);
  }
  // Corner i takes pair i mod 4.
  EXPECT_EQ(packed.corners[4].u, 1u);
  EXPECT_EQ(packed.corners[4].v, 2u);
  // Corner 3 takes the last pair, (7, 8), while corner 4 above has wrapped back to the first, (1,
  // 2).
  EXPECT_EQ(packed.corners[3].u, 7u);
  EXPECT_EQ(packed.corners[3].v, 8u);
  // Index 10 follows the nine polygons and the point. It uses the same texture entry but comes out
  // untextured, and its corners keep zero coordinates.
  const RasterCommand& line = packed.materials[10];
  EXPECT_EQ(line.textured, 0u);
  EXPECT_EQ(packed.polygons[10].flags, kPolygonNearClip | kPolygonLine);
  EXPECT_EQ(packed.corners.back().u, 0u);

  // Masks 3 and 1 can reach 8 texels, so 7 would let a lookup run past the end of the texture.
  shape.textures[0].pixels.resize(7);
  EXPECT_EQ(refusal([&] { pack_list(shape); }),
            "GPU model texture is shorter than its coordinate masks");
}

TEST(PackedFaces, ReplacementTexturesAreStoredOnceBehindPaddingWhenUsable) {
  assets::Shape shape = textured_shape();
  // Nine bytes are padded to 12 before the replacement, whose texels must start on a four-byte
  // boundary.
  shape.textures[0].pixels.resize(9);  // texels end unaligned
  shape.faces = {face({0, 1, 2}, 15), face({0, 1, 2}, 15)};
  ReplacementTextures table;
  RenderSettings settings;
  settings.replacement_textures = &table;
  const uint32_t key = replacement_texture_key(shape.textures[0]);
  EXPECT_EQ(key, 0x034567u);
  // A 3 x 2 replacement needs 6 texels. With 5 it is passed over without an error, and the
  // material keeps u and v at 0, which stands for no replacement.
  table.entries[key] = {3, 2, std::vector<uint32_t>(5, 0x11223344)};  // one texel short
  PackedFaces packed = pack_list(shape, native_pose(), settings);
  EXPECT_EQ(packed.materials[0].u, 0);
  EXPECT_EQ(packed.materials[0].v, 0);

  table.entries[key].texels.push_back(0x55667788);
  packed = pack_list(shape, native_pose(), settings);
  // 9 bytes padded to 12, then 6 replacement texels of 4 bytes each. The second face adds nothing.
  EXPECT_EQ(packed.texels.size(), 12u + 24u);
  // The offset is counted in four-byte words and stored plus one, so that 0 can mean none: byte 12
  // is word 3, stored as 4.
  EXPECT_EQ(packed.materials[0].u, 12 / 4 + 1);
  // Height goes in the upper 16 bits and width in the lower 16.
  EXPECT_EQ(packed.materials[0].v, 2 << 16 | 3);
  EXPECT_EQ(packed.materials[1].u, 12 / 4 + 1);
  // Texels are laid out low byte first: 0x11223344 begins with 0x44 at byte 12, and the last
  // texel, 0x55667788, ends with 0x55 at byte 35.
  EXPECT_EQ(packed.texels[12], 0x44);
  EXPECT_EQ(packed.texels[35], 0x55);

  // Bit 13 of the id picks the other nibble: another key.
  shape.textures[0].id |= 0x2000;
  // The colour entry has to change along with the id, or the face would no longer name this
  // texture. The table still holds just the old key, so no replacement is found.
  shape.colours[15] |= 0x2000;
  EXPECT_EQ(pack_list(shape, native_pose(), settings).materials[0].u, 0);
}

TEST(PackedFaces, TexelBudgetsHoldAtSixteenMebibytesAndFailOnePast) {
  constexpr size_t kLimit = 16u << 20;
  assets::Shape shape = textured_shape();
  shape.faces = {face({0, 1, 2}, 15)};
  // The whole pixel array is stored and counted here, not just the 8 texels that the masks can
  // reach.
  shape.textures[0].pixels.assign(kLimit, 1);
  EXPECT_EQ(pack_list(shape).texels.size(), kLimit);
  shape.textures[0].pixels.push_back(1);
  EXPECT_EQ(refusal([&] { pack_list(shape); }), "GPU model texture budget exceeded");

  // Two textures that only together pass the budget.
  shape.textures[0].pixels.assign(kLimit / 2, 1);
  // Half the limit plus half the limit and one byte: each texture fits alone, and the sum is one
  // byte over.
  assets::TextureImage second = testing::texture(0x4006, 2, 2, 1);
  second.pixels.assign(kLimit / 2 + 1, 1);
  shape.textures.push_back(second);
  shape.colours.push_back(0x4006);
  shape.faces.push_back(face({0, 1, 2}, static_cast<uint8_t>(shape.colours.size() - 1)));
  EXPECT_EQ(refusal([&] { pack_list(shape); }), "GPU model texture budget exceeded");

  // The replacement fills what the 4-byte texture leaves: 2047 x 2049 texels.
  shape = textured_shape();
  shape.faces = {face({0, 1, 2}, 15)};
  shape.textures[0] = testing::texture(kTextureEntry, 2, 2, 1);
  ReplacementTextures table;
  // 2047 x 2049 is 4,194,303 texels or 16,777,212 bytes; with the 4-byte texture in front that
  // makes 16,777,216, exactly the limit.
  table.entries[replacement_texture_key(shape.textures[0])] = {
      2047, 2049, std::vector<uint32_t>(size_t{2047} * 2049, 0)};
  RenderSettings settings;
  settings.replacement_textures = &table;
  EXPECT_EQ(pack_list(shape, native_pose(), settings).texels.size(), kLimit);
  // The padding counts towards the budget: 8 + 16,777,212 is 4 bytes over.
  shape.textures[0].pixels.push_back(1);  // five bytes, padded to eight
  EXPECT_EQ(refusal([&] { pack_list(shape, native_pose(), settings); }),
            "GPU model replacement texture budget exceeded");
}

TEST(PackedFaces, PosesTheGpuCannotPackAreRefusedByName) {
  assets::Shape shape = textured_shape();
  shape.faces = {face({0, 1, 2}, 0)};
  const std::string prefix = "GPU face packing does not support ";
  // The message prints the address in decimal: 0x018000 is 98304.
  const std::string model = " for model TEST_SHAPE (address 98304)";
  RenderPose pose = native_pose();
  pose.colour_warp = true;
  EXPECT_EQ(refusal([&] { pack_list(shape, pose); }), prefix + "colour warp" + model);
  EXPECT_EQ(refusal([&] { pack_warp_faces(shape, pack_bsp(shape, false), pose, {}); }),
            "<no exception>");
  // A forced colour overrides the warp, so the ordinary packer accepts the pose again. 0x43 splits
  // like a colour entry: 3 for even, 4 for odd.
  pose.force = true;
  pose.forced_colour = 0x43;
  const PackedFaces forced = pack_list(shape, pose);
  EXPECT_EQ(forced.materials[0].even, kBase + 3u);
  EXPECT_EQ(forced.materials[0].odd, kBase + 4u);
  pose = native_pose();
  // With both set, the sprite is the one named in the refusal; axis collapse is reported once the
  // sprite flag is cleared.
  pose.sprite_model = true;
  pose.line_model = true;
  EXPECT_EQ(refusal([&] { pack_list(shape, pose); }), prefix + "whole-object sprite" + model);
  pose.sprite_model = false;
  EXPECT_EQ(refusal([&] { pack_list(shape, pose); }), prefix + "axis collapse" + model);
}

TEST(PackedWarpSources, WarpFacesKeepTheTopologyWithoutColoursOrTextures) {
  assets::Shape shape = textured_shape();
  // One textured face and one checkerboard face, so that any colour or texture carried over would
  // show in the result.
  shape.faces = {face({0, 1, 2, 3}, 15, 1), face({4, 5}, 16)};
  RenderPose pose = native_pose();
  pose.colour_warp = true;
  RenderSettings settings;
  settings.colour_base = 200;
  const PackedFaces warp = pack_warp_faces(shape, pack_bsp(shape, false), pose, settings);
  EXPECT_TRUE(warp.texels.empty());
  // Both colours are the bare colour base, with nothing added from the face's own entry.
  EXPECT_EQ(warp.materials[0].even, 200u);
  EXPECT_EQ(warp.materials[0].odd, 200u);
  EXPECT_EQ(warp.materials[0].textured, 0u);
  EXPECT_EQ(warp.polygons[0].visibility, 1u);
  EXPECT_EQ(warp.corners.size(), 6u);
}

TEST(PackedWarpSources, WarpTexturesAreEveryTextureOnceById) {
  assets::Shape shape = textured_shape();
  shape.textures[0].pixels.resize(11, 3);       // more than the masks need: only 8 are kept
  shape.textures.push_back(shape.textures[0]);  // the same id again
  assets::TextureImage other = testing::texture(0x4100, 2, 1, 5);
  other.coordinates = {9, 10, 11, 12, 13, 14, 15, 16};
  shape.textures.push_back(other);
  const PackedWarpTextures packed = pack_warp_textures(shape);
  // One slot for each 16-bit id, so a colour entry can index the table directly; ids without a
  // texture hold kPackedNone.
  EXPECT_EQ(packed.lookup.size(), 65536u);
  EXPECT_EQ(packed.lookup[kTextureEntry], 0u);
  EXPECT_EQ(packed.lookup[0x4100], 1u);
  EXPECT_EQ(packed.lookup[0x4101], kPackedNone);
  ASSERT_EQ(packed.textures.size(), 2u);
  // The first texture keeps 8 of its 11 pixels and its repeat adds nothing, so the second one
  // starts at 8.
  EXPECT_EQ(packed.textures[1].texel_offset, 8u);
  EXPECT_EQ(packed.textures[1].mask_x, 1u);
  // Coordinates are counted in pairs: the first texture owns 0 to 3, so index 5 below is the
  // second pair of the second texture, (11, 12).
  EXPECT_EQ(packed.textures[1].first_coordinate, 4u);
  EXPECT_EQ(packed.coordinates[5].u, 11u);
  EXPECT_EQ(packed.coordinates[5].v, 12u);
  EXPECT_EQ(packed.texels.size(), 12u);  // 8 + 2, padded

  // A 2 x 1 texture needs two pixels.
  shape.textures[2].pixels.resize(1);
  EXPECT_EQ(refusal([&] { pack_warp_textures(shape); }),
            "GPU warp texture is shorter than its coordinate masks");
  assets::Shape big;  // 256 textures of 256 x 256: exactly the budget
  // 256 x 65,536 bytes is 16,777,216; the 1 x 1 texture added afterwards is what breaks the
  // budget.
  for (uint16_t id = 1; id <= 256; ++id) big.textures.push_back(testing::texture(id, 256, 256, 0));
  EXPECT_EQ(pack_warp_textures(big).texels.size(), 16u << 20);
  big.textures.push_back(testing::texture(257, 1, 1, 0));
  EXPECT_EQ(refusal([&] { pack_warp_textures(big); }), "GPU warp texture budget exceeded");
}

TEST(PackedWarpSources, WarpShadingHoldsThePoseAndTheShadeTables) {
  assets::Shape shape = textured_shape();
  shape.has_shade_tables = true;
  // Each table gets its own fill value, 1 to 4, so a table copied to the wrong place would be
  // noticed.
  for (size_t n = 0; n < 4; ++n) shape.shade_tables[n].fill(static_cast<uint8_t>(n + 1));
  RenderPose pose = native_pose();
  pose.z = 3000;  // band 1
  pose.flat = true;
  pose.flat_index = 0x77;
  pose.texture_scroll = {5, 6};
  pose.depth_tables_loaded = true;
  RenderSettings settings;
  settings.colour_base = 96;
  const PackedWarpShading shading = pack_warp_shading(shape, pose, settings, true);
  // Reading by word index and not by field name pins the layout itself: moving a field breaks
  // these checks even if its value is right.
  const auto* words = reinterpret_cast<const uint32_t*>(&shading);
  EXPECT_EQ(words[7], 96u);
  EXPECT_EQ(words[8], 1u);
  EXPECT_EQ(words[9],
            kShadingRamp | kShadingShadeTables | kShadingDepthTables | kShadingNoTextureLookup);
  EXPECT_EQ(words[10], 0x77u);
  // The identity matrix turns (0x49E5, 0x49E5, 0x49E5) into itself: high bytes 0x49.
  EXPECT_EQ(words[12], 0x49u);
  EXPECT_EQ(words[16], 12u);
  EXPECT_EQ(words[20], 5u);
  EXPECT_EQ(words[21], 6u);
  // The four tables start at byte 92, 620 bytes apart. The first 120 bytes of a slot hold the fill
  // value and the next is zero. The block ends at 92 + 4 * 620 = 2572, so 2571 is its last byte.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&shading);
  EXPECT_EQ(bytes[92], 1);
  EXPECT_EQ(bytes[92 + 119], 1);
  EXPECT_EQ(bytes[92 + 120], 0);
  EXPECT_EQ(bytes[92 + 3 * 620 + 119], 4);
  EXPECT_EQ(bytes[2571], 0);

  // flat_index is still 0x77, but with the ramp off it must not reach the packed block.
  pose.flat = false;
  EXPECT_EQ(pack_warp_shading(shape, pose, settings, false).ramp_colour, 0u);
}

TEST(PreparedFacesSource, PacksOnceForOrdinaryTopologyAndMatchesByState) {
  assets::Shape shape = testing::diamond_tree(1, 2);
  shape.colours = {0xC001};
  const PreparedBspSource tree(shape, false);
  const PreparedBspSource flat(shape, true);
  // A copy with equal contents. Its tree is refused for the first shape, so a match depends on the
  // shape object itself and not on what it holds.
  const assets::Shape other = shape;
  const PreparedBspSource other_tree(other, false);
  const RenderPose pose = native_pose();
  const RenderSettings settings;
  const std::string refused = "Prepared faces require matching immutable ordinary topology";
  EXPECT_EQ(refusal([&] { PreparedFacesSource(shape, flat, pose, settings); }), refused);
  EXPECT_EQ(refusal([&] { PreparedFacesSource(shape, other_tree, pose, settings); }), refused);
  RenderPose exploding = pose;
  exploding.explosion = 1;
  EXPECT_EQ(refusal([&] { PreparedFacesSource(shape, tree, exploding, settings); }), refused);

  const PreparedFacesSource source(shape, tree, pose, settings);
  EXPECT_EQ(source.faces().polygons.size(), 2u);
  EXPECT_GE(source.storage_bytes(), sizeof(source) + 2 * sizeof(RasterCommand));
  EXPECT_TRUE(source.matches(shape, tree, pose, settings));
  EXPECT_FALSE(source.matches(shape, flat, pose, settings));
  EXPECT_FALSE(source.matches(other, other_tree, pose, settings));
  // Position and a whole 16-frame step leave the packed faces valid, so the source still matches;
  // the colour frame changes what is packed and must end the match.
  RenderPose moved = pose;
  moved.x = 500;
  moved.frame = 16;  // the same phase
  EXPECT_TRUE(source.matches(shape, tree, moved, settings));
  moved.colour_frame = 1;
  EXPECT_FALSE(source.matches(shape, tree, moved, settings));

  struct Row {
    const char* name;
    std::function<void(RenderPose&)> change;
    bool supported;
  };
  const Row rows[] = {
      {"plain", [](RenderPose&) {}, true},
      {"exploding", [](RenderPose& p) { p.explosion = 2; }, false},
      {"sprite", [](RenderPose& p) { p.sprite_model = true; }, false},
      {"axis collapse", [](RenderPose& p) { p.line_model = true; }, false},
      {"colour warp", [](RenderPose& p) { p.colour_warp = true; }, false},
      {"forced colour warp",
       [](RenderPose& p) {
         // Forcing a colour takes the warp out of play, so this pose is supported while the plain
         // warp above is not.
         p.colour_warp = true;
         p.force = true;
       },
       true},
  };
  for (const Row& row : rows) {
    RenderPose p = pose;
    row.change(p);
    EXPECT_EQ(PreparedFacesSource::supported(p), row.supported) << row.name;
  }
}

TEST(PreparedFacesSource, StatesCompareTheRampColourOnlyWhileBothRampsAreOn) {
  RenderPose a = native_pose(), b = native_pose();
  a.flat_index = 10;
  b.flat_index = 20;
  // The lambda captures both poses by reference, so each call compares them as they stand at that
  // moment.
  const auto same = [&] {
    return PreparedFacesSource::state(a, {}) == PreparedFacesSource::state(b, {});
  };
  // The ramp colours are 10 and 20, but with both ramps off they have no effect and the states are
  // equal.
  EXPECT_TRUE(same());
  a.flat = true;
  EXPECT_FALSE(same());  // the ramp flags differ
  // The flags now agree, which leaves the colours, 10 against 20, as the difference.
  b.flat = true;
  EXPECT_FALSE(same());
  b.flat_index = 10;
  EXPECT_TRUE(same());
  // Depth tables count only when loaded.
  a.depth_tables[1][3] = 9;
  // The changed table entry is ignored until the tables are marked as loaded; then the same entry
  // makes the states differ.
  EXPECT_TRUE(same());
  a.depth_tables_loaded = b.depth_tables_loaded = true;
  EXPECT_FALSE(same());
}

}  // namespace
}  // namespace zorvane::render
