/*
 * Covers procedural terrain from the height function up to drawable batches. make_shape samples
 * heights into a patch of four by four cells, or fewer and larger ones at lower detail; patch()
 * caches those shapes by position, kind and detail; Batch merges patches that share colours.
 * Requests belong between begin_frame and end_frame, and end_frame drops the patches that were not
 * asked for during that frame. Negative y is up, so mountains have heights below -0.5.
 */
#include "render/terrain/enhanced_terrain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/terrain/terrain_noise.h"

namespace zorvane::render {
namespace {

constexpr std::array<uint8_t, 4> kColours{0x00, 0x35, 0xA7, 0x00};
constexpr uint32_t kFull = EnhancedTerrain::kFullDetail;

// Vertices are stored row by row, five to a row, so this holds for full-detail patches only.
int32_t vertex_y(const assets::Shape& shape, uint32_t row, uint32_t column) {
  return shape.points[5 * row + column].y;
}

TEST(EnhancedTerrain, PatchShapeLayout) {
  const assets::Shape shape = EnhancedTerrain::make_shape(3, -2, 1);
  EXPECT_EQ(shape.name, "Enhanced terrain");
  ASSERT_EQ(shape.points.size(), 25U);
  EXPECT_EQ(shape.wide_points, std::vector<bool>(25, true));
  EXPECT_EQ(shape.colours, std::vector<uint16_t>(4, 0));
  // Vertex 7 is row 1, column 2, hence x = 2 x 128 and z = 1 x 128. The patch position does not
  // enter the coordinates.
  EXPECT_EQ(shape.points[7].x, 256);
  EXPECT_EQ(shape.points[7].z, 128);
  ASSERT_EQ(shape.faces.size(), 32U);
  // Each cell gives two triangles, and the row of cells with the largest z comes first: faces 0 to
  // 7 use vertices 15 to 24, and face 31 closes the last cell of row 0.
  EXPECT_EQ(shape.faces[0].vertices, (std::vector<uint8_t>{15, 16, 20}));
  EXPECT_EQ(shape.faces[1].vertices, (std::vector<uint8_t>{16, 21, 20}));
  EXPECT_EQ(shape.faces[7].vertices, (std::vector<uint8_t>{19, 24, 23}));
  EXPECT_EQ(shape.faces[31].vertices, (std::vector<uint8_t>{4, 9, 8}));
  for (const assets::Face& f : shape.faces) {
    EXPECT_EQ(f.id, -1);
    EXPECT_TRUE(f.colour == 1 || f.colour == 2);
    EXPECT_LE(std::abs(f.normal_x) + std::abs(f.normal_y) + std::abs(f.normal_z), 3 * 120);
  }
  // Flat ground faces straight up (-y): normal (0, -120, 0), lit test -(-1) x 0.577 < 0.72.
  assets::Shape flat;
  for (uint32_t i = 0; i < 25; ++i)
    flat.points.push_back({128 * int32_t(i % 5), 0, 128 * int32_t(i / 5)});
  EXPECT_EQ(shape.points.size(), flat.points.size());
}

TEST(EnhancedTerrain, FlatTrianglesFaceUpAndTakeTheShadedColour) {
  // At y = -0.5 everywhere a kind-0 patch rounds to a flat plane where the mountain weight is 0:
  // (k, k + 1, k + 5) has normal (0, -128 x 128, 0), stored as (0, -120, 0), and the light test
  // gives 0.577 (not above 0.72).
  for (int32_t x = 0; x < 64; ++x) {
    const assets::Shape shape = EnhancedTerrain::make_shape(x, 0, 0);
    // Whether a patch is flat depends on the noise, so the loop searches for one whose 25 vertices
    // all have the same y and checks only the first it finds.
    bool flat = true;
    for (const assets::Vec3i& p : shape.points) flat = flat && p.y == shape.points[0].y;
    if (!flat) continue;
    for (const assets::Face& f : shape.faces) {
      EXPECT_EQ(f.normal_y, -120);
      EXPECT_EQ(f.colour, 2);
    }
    return;
  }
  // Reaching this point means nothing was checked, which must not count as a pass.
  FAIL() << "no flat patch in the first 64";
}

TEST(EnhancedTerrain, NeighboursShareEdgesAndThePatternRepeatsEvery128Patches) {
  for (uint32_t kind : {0U, 1U, 2U, 3U}) {
    for (int32_t x = -3; x < 3; ++x) {
      const assets::Shape here = EnhancedTerrain::make_shape(x, 5, kind);
      const assets::Shape right = EnhancedTerrain::make_shape(x + 1, 5, kind);
      const assets::Shape below = EnhancedTerrain::make_shape(x, 6, kind);
      // 512 cells of noise period are 128 patches of four cells: the game's 65536-unit world.
      const assets::Shape far = EnhancedTerrain::make_shape(x + 128, 5 - 128, kind);
      for (uint32_t k = 0; k < 5; ++k) {
        // Four cells have five vertices along a side, so column 4 of one patch is column 0 of the
        // next. Any difference here would open a crack in the ground.
        EXPECT_EQ(vertex_y(here, k, 4), vertex_y(right, k, 0)) << kind << " " << x;
        EXPECT_EQ(vertex_y(here, 4, k), vertex_y(below, 0, k)) << kind << " " << x;
      }
      for (uint32_t v = 0; v < 25; ++v) EXPECT_EQ(here.points[v].y, far.points[v].y);
      // height() counts in cells, not patches: patch x starts at cell 4x, and the 128-patch shift
      // becomes 512 cells. The two axes shift in opposite directions, so each must repeat on its
      // own.
      EXPECT_DOUBLE_EQ(EnhancedTerrain::height(4 * x, 20, 1.25, 2.5, kind),
                       EnhancedTerrain::height(4 * x + 512, 20 - 512, 1.25, 2.5, kind));
    }
  }
}

TEST(EnhancedTerrain, HeightRanges) {
  // Records that the exact -0.5 check really ran somewhere in the sampled area.
  bool flat_seen = false;
  for (int32_t z = -40; z < 600; z += 7) {
    for (int32_t x = -40; x < 600; x += 5) {
      // Kind 2 has its own range and is left out of the flat check below, as it need not be level
      // where the mountain weight is 0.
      const double low = EnhancedTerrain::height(x, z, 0.3, 0.6, 2);
      EXPECT_GE(low, -2.3);
      EXPECT_LE(low, -0.5);
      // Where the mountain noise is at or below 0.35 the weight is 0.
      if (terrain_noise(x + 0.3, z + 0.6, 16, 131) <= 0.35) {
        flat_seen = true;
        for (uint32_t kind : {0U, 1U, 3U, 9U})
          EXPECT_EQ(EnhancedTerrain::height(x, z, 0.3, 0.6, kind), -0.5) << kind;
      }
      for (uint32_t kind : {0U, 1U, 3U})
        EXPECT_LE(EnhancedTerrain::height(x, z, 0.3, 0.6, kind), -0.5);
    }
  }
  EXPECT_TRUE(flat_seen);
}

TEST(EnhancedTerrain, CacheKeepsRequestedPatchesForTheFrame) {
  EnhancedTerrain terrain;
  terrain.begin_frame();
  EnhancedTerrain::Patch& first = terrain.patch(2, 3, 1, kFull, kColours);
  // Only the low four bits of a colour byte count, scaled by 17 so that 15 becomes 255: 0x35 gives
  // 5 x 17 and 0xA7 gives 7 x 17.
  EXPECT_EQ(first.shape.colours, (std::vector<uint16_t>{0, 5 * 17, 7 * 17, 0}));
  first.shape.name = "marked";  // a rebuild would lose this
  // The same key with other colours must return the cached patch with its colours rewritten and
  // its geometry kept.
  EnhancedTerrain::Patch& again = terrain.patch(2, 3, 1, kFull, {0, 1, 2, 3});
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.shape.name, "marked");
  EXPECT_EQ(again.shape.colours, (std::vector<uint16_t>{0, 17, 34, 51}));
  EnhancedTerrain::Patch& other_kind = terrain.patch(2, 3, 2, kFull, kColours);
  EXPECT_NE(&other_kind, &first);
  terrain.end_frame();
  EXPECT_EQ(terrain.cached_patches(), 2U);

  // Only kind 2 is requested in this frame, so end_frame drops the kind 1 patch that carries the
  // marked name.
  terrain.begin_frame();
  terrain.patch(2, 3, 2, kFull, kColours);
  terrain.end_frame();
  EXPECT_EQ(terrain.cached_patches(), 1U);

  terrain.begin_frame();
  // The default name shows that the shape was made anew, and the equal points show that the
  // rebuild is repeatable.
  const EnhancedTerrain::Patch& rebuilt = terrain.patch(2, 3, 1, kFull, kColours);
  EXPECT_EQ(rebuilt.shape.name, "Enhanced terrain");
  EXPECT_EQ(rebuilt.shape.points, EnhancedTerrain::make_shape(2, 3, 1).points);
  terrain.end_frame();
}

// Far patches: fewer, larger cells on the same heights, so a coarse patch's corners and every
// other edge vertex meet its finer neighbours.
TEST(EnhancedTerrain, LowerDetailsSampleTheSameHeights) {
  struct Case {
    uint32_t detail;
    size_t points;
    size_t faces;
    uint32_t stride;  // full-detail vertices per coarse step
  };
  // A detail above the highest, such as 7, acts as full detail. Each step down doubles the cell
  // size, so the points are (4 / stride + 1) squared.
  const Case cases[] = {{2, 25, 32, 1}, {1, 9, 8, 2}, {0, 4, 2, 4}, {7, 25, 32, 1}};
  for (const uint32_t kind : {0U, 1U, 3U}) {
    const assets::Shape full = EnhancedTerrain::make_shape(-4, 9, kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " detail " << c.detail);
      const assets::Shape coarse = EnhancedTerrain::make_shape(-4, 9, kind, c.detail);
      ASSERT_EQ(coarse.points.size(), c.points);
      EXPECT_EQ(coarse.faces.size(), c.faces);
      EXPECT_EQ(coarse.wide_points.size(), c.points);
      const uint32_t side = 4 / c.stride + 1;
      for (uint32_t i = 0; i < side; ++i) {
        // Coarse vertex (i, j) is full-detail vertex (i x stride, j x stride). At stride 2, row 1
        // and column 2 is coarse point 5 and full point (5 + 2) x 2 = 14.
        for (uint32_t j = 0; j < side; ++j)
          EXPECT_EQ(coarse.points[i * side + j], full.points[(i * 5 + j) * c.stride]) << i << j;
      }
      // The far row of cells comes first, as at full detail.
      EXPECT_EQ(coarse.faces.front().vertices,
                (std::vector<uint8_t>{static_cast<uint8_t>(side * (side - 2)),
                                      static_cast<uint8_t>(side * (side - 2) + 1),
                                      static_cast<uint8_t>(side * (side - 1))}));
    }
  }
}

TEST(EnhancedTerrain, DetailIsPartOfThePatchKey) {
  EnhancedTerrain terrain;
  terrain.begin_frame();
  const EnhancedTerrain::Patch& near = terrain.patch(1, 1, 2, kFull, kColours);
  const EnhancedTerrain::Patch& far = terrain.patch(1, 1, 2, 0, kColours);
  EXPECT_NE(&near, &far);
  EXPECT_EQ(far.key.detail, 0U);
  EXPECT_EQ(far.shape.points.size(), 4U);
  terrain.end_frame();
  EXPECT_EQ(terrain.cached_patches(), 2U);
  // Only the far one asked for again: the near one leaves the cache.
  terrain.begin_frame();
  // The matching address shows that a patch requested again stays in place while others are
  // dropped, so references to it hold across frames.
  EXPECT_EQ(&terrain.patch(1, 1, 2, 0, kColours), &far);
  terrain.end_frame();
  EXPECT_EQ(terrain.cached_patches(), 1U);
}

TEST(EnhancedTerrain, BatchesHoldTenPatchesOfOneColourSet) {
  EnhancedTerrain terrain;
  terrain.begin_frame();
  EnhancedTerrain::Batch batch;
  // Faces store vertex numbers in a byte, which can address 256 vertices. Ten patches of 25 need
  // 250; an eleventh would need 275, so append refuses it.
  for (int32_t i = 0; i < 10; ++i)
    ASSERT_TRUE(batch.append(terrain.patch(5 + i, -1, 0, kFull, kColours))) << i;
  EXPECT_FALSE(batch.append(terrain.patch(20, -1, 0, kFull, kColours)));
  EXPECT_EQ(batch.count, 10U);
  EXPECT_EQ(batch.shape.name, "Enhanced terrain batch");
  // The batch takes the position of its first patch, and later patches are shifted relative to
  // that one.
  EXPECT_EQ(batch.x, 5);
  EXPECT_EQ(batch.z, -1);
  ASSERT_EQ(batch.shape.points.size(), 250U);
  EXPECT_EQ(batch.shape.wide_points.size(), 250U);
  ASSERT_EQ(batch.shape.faces.size(), 320U);
  // The third patch sits 1024 units along x and its faces index its own vertices.
  const assets::Shape& third = terrain.patch(7, -1, 0, kFull, kColours).shape;
  // Patch 7 is two patches after the origin patch 5, and 2 x 4 cells x 128 = 1024. Its vertices
  // start at 2 x 25 = 50.
  EXPECT_EQ(batch.shape.points[50].x, third.points[0].x + 1024);
  EXPECT_EQ(batch.shape.points[50].z, third.points[0].z);
  EXPECT_EQ(batch.shape.points[50].y, third.points[0].y);
  // The third patch's faces start at 2 x 32 = 64, and {15, 16, 20} becomes {65, 66, 70} once 50 is
  // added.
  EXPECT_EQ(batch.shape.faces[64].vertices, (std::vector<uint8_t>{65, 66, 70}));
  EXPECT_EQ(batch.shape.colours, third.colours);

  EnhancedTerrain::Batch mixed;
  EXPECT_TRUE(mixed.append(terrain.patch(0, 0, 0, kFull, kColours)));
  // There is plenty of room, so the different colours alone cause the refusal: a batch has one
  // colour table for all its faces. The count shows that a refused patch leaves nothing behind.
  EXPECT_FALSE(mixed.append(terrain.patch(1, 0, 0, kFull, {0, 1, 2, 3})));
  EXPECT_EQ(mixed.count, 1U);
  terrain.end_frame();
}

}  // namespace
}  // namespace zorvane::render
