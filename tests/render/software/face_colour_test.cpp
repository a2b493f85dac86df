/*
 * Checks how a face's colour index becomes a concrete colour or a texture. Each test builds a
 * small shape with hand-filled colour tables and textures, calls face_material or
 * texture_for_colour and compares the result. The table-driven test uses one shape for all its
 * cases and varies the face, the pose, the call arguments and the flag that turns shade tables on.
 * A colour read from a byte has its low nibble first, then its high nibble, then whether they
 * differ, so 0x37 becomes {7, 3, true}.
 */
#include "render/software/face_colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace zorvane::render {
namespace {

constexpr std::array<int8_t, 3> kLight = {73, 73, 73};

// Puts each colour in both tables at the same index with an empty frame list, so a test animates
// an entry by filling in its frames afterwards.
assets::Shape shape_with(std::vector<uint16_t> colours) {
  assets::Shape shape;
  for (const uint16_t c : colours) {
    shape.colours.push_back(c);
    shape.colour_materials.push_back({c, {}});
  }
  return shape;
}

TEST(FaceColour, MaterialExamples) {
  assets::Shape shape =
      shape_with({0x0077, 0x0037, 0x4005, 0xC00B, 0x0200, 0x3E05, 0x4002, 0x0000, 0x0123});
  // Two frames, so colour frame 3 picks 3 mod 2 = 1, which is 0xC009 and gives 9; the entry's own
  // value 0x0000 is not used.
  shape.colour_materials[7].frames = {0xC003, 0xC009};
  assets::TextureImage texture;
  texture.id = 0x4002;
  shape.textures.push_back(texture);
  shape.shade_tables[2][2 * 10 + 8] = 0x5A;  // band 2, row 2, entry s - 6 = 8
  shape.shade_tables[3][2 * 10 + 0] = 0x11;  // band 3, row 2, darkest entry
  RenderPose loaded;
  loaded.depth_tables[1][5] = 0xC4;
  loaded.depth_tables_loaded = true;

  // Designated initialisers must follow declaration order, so moving a field here can stop the
  // cases below from compiling. colour is an index into the table above, not a colour value.
  struct Case {
    const char* name;
    uint8_t colour = 0;
    RenderPose pose{};
    int band = 0;
    bool shade_tables = false;
    std::optional<uint16_t> warp{};
    uint32_t colour_frame = 0;
    std::array<int32_t, 3> normal{0, 0, 200};
    FaceColour expected;
    bool textured = false;
  } cases[] = {
      {.name = "colour byte 0x77 is plain", .colour = 0, .expected = {7, 7, false}},
      {.name = "colour byte 0x37 is dithered", .colour = 1, .expected = {7, 3, true}},
      {.name = "texture class without a texture", .colour = 2, .expected = {15, 15, false}},
      {.name = "texture class with its texture",
       .colour = 6,
       .expected = {15, 15, false},
       .textured = true},
      {.name = "0xC000 class is one nibble", .colour = 3, .expected = {11, 11, false}},
      {.name = "index past the table", .colour = 0x2D, .expected = {13, 13, false}},
      {.name = "animated entry by colour frame",
       .colour = 7,
       .colour_frame = 3,
       .expected = {9, 9, false}},
      {.name = "shade row lit head-on",
       .colour = 4,
       .band = 2,
       .shade_tables = true,
       .expected = {10, 5, true}},
      {.name = "shade row limited to the darkest entry",
       .colour = 4,
       .band = 7,
       .shade_tables = true,
       .normal = {0, 0, -200},
       .expected = {1, 1, false}},
      {.name = "shade rows only below 0x0C00",
       .colour = 5,
       .shade_tables = true,
       .expected = {5, 0, true}},
      {.name = "depth table entry",
       .colour = 5,
       .pose = loaded,
       .band = 1,
       .expected = {4, 12, true}},
      {.name = "depth tables not loaded read the low byte",
       .colour = 5,
       .band = 1,
       .expected = {5, 0, true}},
      {.name = "colour warp replaces the entry",
       .colour = 0,
       .warp = 0xC006,
       .expected = {6, 6, false}},
      {.name = "forced colour",
       .colour = 3,
       .pose = {.force = true, .forced_colour = 0x5A},
       .expected = {10, 5, true}},
      {.name = "forced colour, one nibble",
       .colour = 3,
       .pose = {.force = true, .forced_colour = 0x44},
       .expected = {4, 4, false}},
      {.name = "flat wins and undoes the colour base",
       .colour = 1,
       .pose = {.force = true, .flat_index = 0x80, .flat = true},
       .expected = {0x10, 0x10, false}},
      {.name = "flat index below the colour base wraps",
       .colour = 1,
       .pose = {.flat_index = 0x05, .flat = true},
       .expected = {0x95, 0x95, false}},
  };
  for (const Case& c : cases) {
    // The tables stay filled throughout and this flag decides whether they count, so it has to be
    // set anew for each case.
    shape.has_shade_tables = c.shade_tables;
    assets::Face face;
    face.colour = c.colour;
    face.normal_x = c.normal[0], face.normal_y = c.normal[1], face.normal_z = c.normal[2];
    // The last argument, 112, is the colour base that the flat cases subtract in eight bits: 0x80
    // - 0x70 = 0x10, and 0x05 - 0x70 wraps to 0x95.
    const FaceMaterial m =
        face_material(shape, face, c.colour_frame, c.band, kLight, c.pose, c.warp, 112);
    EXPECT_EQ(m.colour, c.expected) << c.name;
    EXPECT_EQ(m.texture != nullptr, c.textured) << c.name;
  }
}

TEST(FaceColour, TextureForColour) {
  assets::Shape shape = shape_with({0x4002, 0x0010, 0x4003});
  shape.colour_materials[2].frames = {0x4001, 0x0010, 0x4003};
  for (const uint16_t id : {0x4001, 0x4003, 0x0010}) {
    assets::TextureImage t;
    t.id = id;
    shape.textures.push_back(t);
  }
  EXPECT_EQ(texture_for_colour(shape, 0, 0), nullptr);  // 0x4002 names no texture
  EXPECT_EQ(texture_for_colour(shape, 3, 0), nullptr);  // past the table
  ASSERT_NE(texture_for_colour(shape, 2, 4), nullptr);
  EXPECT_EQ(texture_for_colour(shape, 2, 4)->id, 0x0010);  // frame 4 mod 3; class not checked
  EXPECT_EQ(texture_for_colour(shape, 2, 0)->id, 0x4001);
  // Entry 1 has no frames, so frame 9 changes nothing and its own value 0x0010 is looked up.
  EXPECT_EQ(texture_for_colour(shape, 1, 9)->id, 0x0010);
}

}  // namespace
}  // namespace zorvane::render
