/*
 * Checks how a textured sprite or quad is swapped for a prebuilt asteroid mesh. The texture's hash
 * and size select a model, the shape, pose and mode decide whether the swap happens, and the
 * projected size can select the level of detail. substitute_asteroid_model returns the mesh and
 * adjusts the pose passed to it, or returns null and leaves scale and sprite flag alone. Results
 * are compared by address with one shared array of twelve shapes, ordered as 3 x model + level.
 * The later tests check those shapes and their shade tables against the mesh data and draw one
 * with the software renderer.
 */
#include "render/asteroids/asteroid_models.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/asteroids/asteroid_data.h"
#include "render/software/software_renderer.h"
#include "tests/support/asteroid_kit.h"
#include "tests/support/model_kit.h"

namespace zorvane::render {
namespace {

constexpr uint16_t kTextureId = testing::kAsteroidTextureId;
constexpr uint8_t kTextureColour = testing::kAsteroidTextureColour;

using testing::sprite_asteroid;

const assets::TextureImage kGrey32 = testing::grey_asteroid_texture();
const assets::TextureImage kOrange64 =
    testing::asteroid_texture(64, 27, 32, 27, {4, 6, 7, 2, 15, 1, 1, 2, 15, 6});
// A 16 x 16 image with the same hash as kGrey32, so the size condition can be tested apart from
// the hash.
const assets::TextureImage kGrey16 =
    testing::asteroid_texture(16, 6, 8, 3, {14, 6, 15, 15, 12, 1, 2, 3, 6, 9});

// A reference, not a copy: the tests compare returned pointers with the addresses of these
// elements.
const std::array<assets::Shape, 12>& kShapes = asteroid_model_shapes();

RenderPose sprite_pose(int16_t size = 100, double z = 1000) {
  return testing::sprite_asteroid_pose(size, z);
}

// A cartridge asteroid drawn as one textured quad of half-width 16.
assets::Shape quad_asteroid(const assets::TextureImage& texture) {
  assets::Shape shape =
      testing::flat_shape({{-16, -16, 0}, {-16, 16, 0}, {16, 16, 0}, {16, -16, 0}});
  shape.colours.push_back(kTextureId);
  shape.textures = {texture};
  shape.faces = {testing::face({0, 1, 2, 3}, kTextureColour)};
  return shape;
}

// The larger of width and height, without depth. The limits start at 0, so the measured box always
// includes the origin.
double extent(const assets::Shape& shape) {
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (const assets::Vec3i& p : shape.points) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return std::max(x1 - x0, y1 - y0);
}

TEST(AsteroidModels, TheTextureHashIsFnv1a) {
  assets::TextureImage t;
  EXPECT_EQ(asteroid_texture_hash(t), 0x811C9DC5U);
  t.pixels = {'a'};
  // A single byte is enough to tell FNV-1a, which does the xor before the multiplication, from
  // FNV-1, which does them the other way round.
  EXPECT_EQ(asteroid_texture_hash(t), 0xE40C292CU);
  EXPECT_EQ(asteroid_texture_hash(kGrey32), 0x69637EFDU);
  EXPECT_EQ(asteroid_texture_hash(kOrange64), 0xA3B45AC9U);
  EXPECT_EQ(asteroid_texture_hash(kGrey16), 0x69637EFDU);
}

TEST(AsteroidModels, RecognitionNeedsTheHashAndAnAsteroidSize) {
  // Recognition yields the finest level of the model, elements 0 and 3; a coarser one is chosen
  // later from mode and distance.
  EXPECT_EQ(asteroid_model_for_texture(kGrey32), &kShapes[0]);
  EXPECT_EQ(asteroid_model_for_texture(kOrange64), &kShapes[3]);
  EXPECT_EQ(asteroid_model_for_texture(kGrey16), nullptr);  // 256 texels, whatever its hash
  assets::TextureImage changed = kGrey32;
  // Flipping one bit of one texel keeps the size and changes only the hash.
  changed.pixels[500] ^= 1;
  EXPECT_EQ(asteroid_model_for_texture(changed), nullptr);
}

TEST(AsteroidModels, WhenADrawIsReplaced) {
  RenderPose exploding = sprite_pose();
  exploding.explosion = 3;
  // This and the next two shapes each break one condition on an otherwise accepted quad: a single
  // face, no additional frames, and a face that is not a point sprite.
  assets::Shape two_faces = quad_asteroid(kGrey32);
  two_faces.faces.push_back(two_faces.faces[0]);
  assets::Shape two_frames = quad_asteroid(kGrey32);
  two_frames.frames.resize(2);
  assets::Shape sprite_face = quad_asteroid(kGrey32);
  sprite_face.faces[0].is_point = 1;
  assets::TextureImage changed = kGrey32;
  changed.pixels[500] ^= 1;
  const struct {
    const char* name;
    assets::Shape shape;
    RenderPose pose;
    AsteroidModels mode;
    // Null means that the cartridge's own shape is to be drawn.
    const assets::Shape* expected;
  } cases[] = {
      {"grey sprite", sprite_asteroid(kGrey32), sprite_pose(), AsteroidModels::kVoxtelHigh,
       &kShapes[0]},
      {"orange sprite, middle level", sprite_asteroid(kOrange64), sprite_pose(),
       AsteroidModels::kVoxtelMedium, &kShapes[4]},
      {"grey quad", quad_asteroid(kGrey32), testing::front_pose(1000), AsteroidModels::kVoxtelHigh,
       &kShapes[0]},
      {"option off", sprite_asteroid(kGrey32), sprite_pose(), AsteroidModels::kSprite, nullptr},
      {"exploding: the cartridge's texture", sprite_asteroid(kGrey32), exploding,
       AsteroidModels::kVoxtelHigh, nullptr},
      {"one texel changed", sprite_asteroid(changed), sprite_pose(), AsteroidModels::kVoxtelHigh,
       nullptr},
      {"16 x 16 with the grey hash", sprite_asteroid(kGrey16), sprite_pose(),
       AsteroidModels::kVoxtelHigh, nullptr},
      {"sprite size 0", sprite_asteroid(kGrey32), sprite_pose(0), AsteroidModels::kVoxtelHigh,
       nullptr},
      {"two faces", two_faces, testing::front_pose(1000), AsteroidModels::kVoxtelHigh, nullptr},
      {"two frames", two_frames, testing::front_pose(1000), AsteroidModels::kVoxtelHigh, nullptr},
      {"a sprite face", sprite_face, testing::front_pose(1000), AsteroidModels::kVoxtelHigh,
       nullptr},
      {"no texture", testing::flat_shape({}), sprite_pose(), AsteroidModels::kVoxtelHigh, nullptr},
  };
  for (const auto& c : cases) {
    // A working copy, because the call may write to it; c.pose keeps the values from before for
    // comparison.
    RenderPose pose = c.pose;
    EXPECT_EQ(substitute_asteroid_model(c.shape, pose, c.mode), c.expected) << c.name;
    if (c.expected == nullptr) {
      // After a refusal the original shape is drawn with this same pose, so a half-applied change
      // would distort it.
      EXPECT_EQ(pose.scale, c.pose.scale) << c.name << ": the pose is unchanged";
      EXPECT_EQ(pose.sprite_model, c.pose.sprite_model) << c.name;
    } else {
      // The replacement is a polygon mesh even where the original was a sprite, so the flag must
      // be off afterwards.
      EXPECT_FALSE(pose.sprite_model) << c.name;
    }
  }
}

// The new scale is radius x 2 x visible share / model extent, which makes the mesh as wide as the
// opaque part of the texture and not as its full square. A sprite of size 100 gives 100 x 26 / 32
// = 81.25 units.
TEST(AsteroidModels, TheModelCoversTheTexturesVisibleArea) {
  // The grey disc spans columns 3 to 28: 26 of 32.
  const double ratio = 2 * (26.0 / 32) / extent(kShapes[0]);
  RenderPose sprite = sprite_pose(100);
  substitute_asteroid_model(sprite_asteroid(kGrey32), sprite, AsteroidModels::kVoxtelHigh);
  EXPECT_DOUBLE_EQ(sprite.scale, 50 * ratio);  // radius: half the sprite size

  RenderPose quad = testing::front_pose(1000);
  // A scale other than 1 shows that the quad's incoming scale counts: radius 16 x 2 = 32, so the
  // mesh spans 64 x 26 / 32 = 52 units.
  quad.scale = 2;
  substitute_asteroid_model(quad_asteroid(kGrey32), quad, AsteroidModels::kVoxtelHigh);
  EXPECT_DOUBLE_EQ(quad.scale, 16 * 2 * ratio);  // radius: the largest coordinate, scaled

  assets::TextureImage blank = kGrey32;
  blank.pixels.assign(1024, 0);
  EXPECT_EQ(asteroid_model_for_texture(blank), nullptr);  // (its hash is no model's)
}

// Only the low mode looks at the projected size, with both limits inclusive: from 56 up level 0,
// from 24 up level 1, below that level 2. A depth of zero or less gives level 0 whatever the size.
// The medium mode stays at level 1, the high mode at 0, and an unknown mode value also gets 0.
TEST(AsteroidModels, LevelsOfDetail) {
  const struct {
    AsteroidModels mode;
    double z, size;
    int level;
  } cases[] = {
      {AsteroidModels::kVoxtelLow, 100, 56, 0},    {AsteroidModels::kVoxtelLow, 100, 55.9, 1},
      {AsteroidModels::kVoxtelLow, 100, 24, 1},    {AsteroidModels::kVoxtelLow, 100, 23.9, 2},
      {AsteroidModels::kVoxtelLow, 0, 1, 0},       {AsteroidModels::kVoxtelLow, -5, 1, 0},
      {AsteroidModels::kVoxtelMedium, 100, 99, 1}, {AsteroidModels::kVoxtelHigh, 100, 1, 0},
      {static_cast<AsteroidModels>(7), 100, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asteroid_detail_level(c.mode, c.z, c.size), c.level)
        << static_cast<int>(c.mode) << " z " << c.z << " size " << c.size;
  }
  // Through the substitution: a sprite of size 100 becomes a model whose projected size is
  // 100 x 26 / 32 x 256 / z = 20800 / z.
  const assets::Shape grey = sprite_asteroid(kGrey32);
  // The projected sizes are 20800 / 256 = 81.25, 20800 / 600 = 34.7 and 20800 / 1500 = 13.9, one
  // in each of the three ranges.
  const struct {
    double z;
    const assets::Shape* shape;
  } distances[] = {{256, &kShapes[0]}, {600, &kShapes[1]}, {1500, &kShapes[2]}};
  for (const auto& d : distances) {
    RenderPose pose = sprite_pose(100, d.z);
    EXPECT_EQ(substitute_asteroid_model(grey, pose, AsteroidModels::kVoxtelLow), d.shape) << d.z;
  }
}

TEST(AsteroidModels, TheRecognitionCacheStartsOverWithoutChangingResults) {
  const assets::Shape grey = sprite_asteroid(kGrey32);
  // The shapes outlive both rounds, so the second round asks about the very same objects again.
  std::vector<assets::Shape> others;
  for (uint8_t i = 0; i < 70; ++i) {
    assets::TextureImage t = kGrey32;
    // The two texels together number the textures: i = 0 gives 1 and 0, i = 69 gives 10 and 4, and
    // no pair occurs twice in the 70.
    t.pixels[0] = static_cast<uint8_t>(1 + i % 15);
    t.pixels[1] = static_cast<uint8_t>(i / 15);
    others.push_back(sprite_asteroid(t));
  }
  for (int round = 0; round < 2; ++round) {
    for (const assets::Shape& other : others) {
      RenderPose pose = sprite_pose();
      EXPECT_EQ(substitute_asteroid_model(other, pose, AsteroidModels::kVoxtelHigh), nullptr);
    }
    RenderPose pose = sprite_pose();
    // Asked after 70 other textures in each round, so the answer must survive whatever they did to
    // the cache.
    EXPECT_EQ(substitute_asteroid_model(grey, pose, AsteroidModels::kVoxtelHigh), &kShapes[0]);
  }
}

TEST(AsteroidModels, BuiltShapes) {
  for (uint32_t i = 0; i < 12; ++i) {
    const assets::Shape& shape = kShapes[i];
    // Undoes the 3 x model + level order: i = 7 is model 2, level 1.
    const uint32_t model = i / 3, level = i % 3;
    const asteroid_data::Model& data = asteroid_data::models[model];
    EXPECT_EQ(shape.name,
              "ASTEROID_MODEL_" + std::to_string(model) + "_LOD" + std::to_string(level));
    // Gives each built shape an address of its own, 0xFF0000 to 0xFF000B.
    EXPECT_EQ(shape.header.address, 0xFF0000 | (3 * model + level));
    EXPECT_EQ(shape.header.value_8, 256);
    EXPECT_EQ(shape.header.values_10[3], 256);
    EXPECT_EQ(shape.header.scale_shift, 0);
    EXPECT_TRUE(shape.frames.empty() && shape.bsp_root == 0 && shape.textures.empty());
    ASSERT_EQ(shape.points.size(), data.levels[level].vertices.size());
    ASSERT_EQ(shape.faces.size(), data.levels[level].faces.size());
    // Visibility entries run parallel to the faces, and each holds the three vertex indices of the
    // face with the same number.
    ASSERT_EQ(shape.visibility.size(), shape.faces.size());
    for (size_t f = 0; f < shape.faces.size(); ++f) {
      EXPECT_EQ(shape.faces[f].id, static_cast<int16_t>(f));
      EXPECT_EQ(shape.visibility[f].bytes, data.levels[level].faces[f]);
      EXPECT_EQ(shape.faces[f].normal_x, data.levels[level].normals[f][0]);
    }
    EXPECT_TRUE(shape.has_shade_tables);
  }
  // Shape 6 is the finest level of model 2: six ramp entries with the row number in the high byte,
  // then four flat colours. Grey has the six ramp entries alone.
  EXPECT_EQ(kShapes[6].colours, (std::vector<uint16_t>{0x000, 0x100, 0x200, 0x300, 0x400, 0x500,
                                                       0xC001, 0xC002, 0xC003, 0xC004}));
  EXPECT_EQ(kShapes[0].colours.size(), 6U);
}

// An entry packs two ramp colours into its nibbles. Row, shade and band add up to a ramp position,
// which is doubled, rounded to k and limited to 0 to 2n - 2, where n = 6 is the ramp length. An
// even k repeats ramp[k / 2]: k = 8 gives 13 twice, 0xDD. An odd k pairs two neighbours, the later
// one in the high nibble: k = 1 gives 10 and 9, 0xA9.
TEST(AsteroidModels, ShadeTablesStepAlongTheRampInHalfSteps) {
  const assets::ShadeTables& grey = kShapes[0].shade_tables;  // ramp 9, 10, 11, 12, 13, 14
  const struct {
    int band, row, shade;
    uint8_t entry;
  } cases[] = {
      {0, 0, 4, 0x99},  // k = 0
      {0, 2, 9, 0xDD},  // k = 2 x (2 + 2.0) = 8
      {1, 1, 4, 0xA9},  // k = 2 x (1 - 0.35) = 1.3 -> 1: a dither of ramp 0 and 1
      {3, 0, 0, 0x99},  // far below the ramp: limited to 0
      {0, 5, 9, 0xEE},  // far above: limited to 2n - 2 = 10
      {2, 3, 3, 0xBB},  // 2 x (3 - 0.4 - 0.7) = 3.8 -> 4
      {0, 6, 0, 0x00},  // rows from n on are empty
  };
  for (const auto& c : cases) {
    // A band's table is flat, ten shades to a row: row 2, shade 9 is element 29.
    EXPECT_EQ(grey[c.band][c.row * 10 + c.shade], c.entry)
        << "band " << c.band << " row " << c.row << " shade " << c.shade;
  }
  EXPECT_EQ(kShapes[3].shade_tables[1][14], 0x19);  // orange ramp 9, 1, ...: row 1, shade 4
}

TEST(AsteroidModels, ASubstituteDrawsWithTheNormalPipeline) {
  // The finest grey asteroid, turned by an exact matrix, in the middle of a 128 x 128 target:
  // about half its faces face the viewer, and every pixel takes a colour of its ramp.
  RenderPose pose = testing::front_pose(2000, 64, 64);
  pose.matrix = true;
  // 0x7FFF is the largest 16-bit value, so this is as near to the identity as the matrix gets and
  // the body is seen from its front.
  pose.rotation = {0x7FFF, 0, 0, 0, 0x7FFF, 0, 0, 0, 0x7FFF};
  pose.scale = 1;
  Framebuffer target(128, 128, 1);
  RenderDiagnostics diagnostics;
  SoftwareRenderer({}).draw(kShapes[0], pose, target, true, nullptr, nullptr, &diagnostics);
  const size_t faces = kShapes[0].faces.size();
  // On a closed body roughly half the faces point away and are not drawn. The 40 to 60 percent
  // band lets 191 to 284 of the 476 pass; faces culled by the wrong side or not at all would tend
  // to miss it.
  EXPECT_GT(diagnostics.polygons.size(), faces * 4 / 10);
  EXPECT_LT(diagnostics.polygons.size(), faces * 6 / 10);
  // Without enough painted pixels the colour loop below could pass by skipping everything.
  EXPECT_GT(testing::painted(target), 500U);
  for (const uint8_t index : target.pixels) {
    // Index 0 is a pixel the model did not cover. The rest must lie in the grey ramp, 9 to 14
    // above the palette base; dithered pixels do too, as both of their colours come from that
    // ramp.
    if (index == 0) continue;
    EXPECT_GE(index, testing::kBase + 9);
    EXPECT_LE(index, testing::kBase + 14);
  }
}

}  // namespace
}  // namespace zorvane::render
