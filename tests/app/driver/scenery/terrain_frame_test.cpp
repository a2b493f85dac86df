// The enhanced terrain's frame rules: the drawn material, the colour set and its caching, the
// patch list's bounds and order, and the cache emptied by frames without terrain.
#include "app/driver/scenery/terrain_frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "render/shadows/scene.h"

namespace zorvane::app {
namespace {

// Fills entries from 1 upward in the order given and leaves the rest, entry 0 included, at 0: {{7,
// 3}, {6, 2}} puts 7 in entries 1 to 3 and 6 in entries 4 and 5. The counts may total at most 255,
// or the writes run off the table.
std::array<int32_t, 256> codes(std::initializer_list<std::pair<int32_t, uint32_t>> counts) {
  std::array<int32_t, 256> table{};
  size_t at = 1;
  for (const auto& [code, count] : counts)
    for (uint32_t k = 0; k < count; ++k) table[at++] = code;
  return table;
}

TEST(TerrainMaterial, GroundModeAndPaletteCodes) {
  struct Case {
    const char* name;
    uint32_t ground;
    std::array<int32_t, 256> codes;
    std::optional<uint32_t> material;
    std::optional<float> value;
  };
  // Ground 1 takes the most frequent code, and codes 6 and 7 count as none. Ground 3 names
  // material 2 directly, even against nine entries of code 1. Material and value are separate
  // results: water and red sand report 5 and 1 but have no material to draw.
  const Case cases[] = {
      {"no codes, lava ground", 10, codes({{7, 3}, {6, 2}}), std::nullopt, 2.0F},
      {"no codes, automatic", 1, codes({{6, 4}}), std::nullopt, std::nullopt},
      {"automatic: most frequent", 1, codes({{1, 2}, {3, 5}, {2, 4}}), 3, 3.0F},
      {"automatic: the lower code on ties", 1, codes({{4, 3}, {2, 3}}), 2, 2.0F},
      {"explicit material wins", 3, codes({{1, 9}}), 2, 2.0F},
      {"water is not drawn", 1, codes({{5, 4}, {1, 1}}), std::nullopt, 5.0F},
      {"red sand is no terrain material", 9, codes({{1, 4}}), std::nullopt, 1.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerrainMaterial chosen = choose_terrain_material(c.ground, c.codes);
    EXPECT_EQ(chosen.material, c.material);
    EXPECT_EQ(chosen.ground_value, c.value);
  }
}

// Five bits for each channel with red lowest; an argument above 31 would spill into the next
// channel.
uint16_t bgr(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(r | g << 5 | b << 10);
}

// Row 3 holds the grass shades; every other entry is grey.
std::array<uint16_t, 256> grass_palette(double brightness) {
  std::array<uint16_t, 256> palette;
  palette.fill(bgr(16, 16, 16));
  const double shades[] = {0.7, 0.82, 0.94, 1.06};
  for (uint32_t k = 0; k < 4; ++k) {
    // The base green of 16 becomes 11, 13, 15 and 17 at full brightness but 6, 7, 8 and 8 at half,
    // too dark for the set to count as lit.
    const double s = shades[k] * brightness;
    palette[48 + 2 * k + 1] =
        bgr(static_cast<uint32_t>(std::lround(7 * s)), static_cast<uint32_t>(std::lround(16 * s)),
            static_cast<uint32_t>(std::lround(5 * s)));
  }
  return palette;
}

TEST(TerrainColours, NearestShadesOfOneRow) {
  const std::array<uint16_t, 256> palette = grass_palette(1.0);
  const TerrainColours found = search_terrain_colours(palette, 1);
  EXPECT_EQ(found.row, 3u);
  EXPECT_EQ(found.indices, (std::array<uint8_t, 4>{49, 51, 53, 55}));
  EXPECT_TRUE(found.lit);
}

TEST(TerrainColours, PaletteEntryZeroIsNeverChosen) {
  std::array<uint16_t, 256> palette{};
  palette.fill(bgr(31, 31, 31));
  palette[0] = bgr(5, 11, 3);  // the exact darkest grass
  const TerrainColours found = search_terrain_colours(palette, 1);
  // With entry 0 left out, all rows hold the same white, and the tie goes to row 0.
  EXPECT_EQ(found.row, 0u);
  for (uint8_t index : found.indices) EXPECT_NE(index, 0);
}

TEST(TerrainColours, DarkPalettesAreSearchedAgain) {
  TerrainColourCache cache;
  const TerrainColourCache::Key key{.landscape = 0x10123, .flow = 9, .material = 1};
  const std::array<uint16_t, 256> dark = grass_palette(0.5);
  // A set found in a dark palette is not remembered, so the same key is searched again. Once a lit
  // set is found, the key alone decides: a changed palette under the same key starts no new
  // search.
  cache.colours(key, dark);
  cache.colours(key, dark);
  EXPECT_EQ(cache.searches(), 2u);

  const std::array<uint16_t, 256> lit = grass_palette(1.0);
  cache.colours(key, lit);
  cache.colours(key, dark);  // the remembered set stays while the key does
  EXPECT_EQ(cache.searches(), 3u);
  EXPECT_EQ(cache.colours(key, dark).indices, (std::array<uint8_t, 4>{49, 51, 53, 55}));

  TerrainColourCache::Key other = key;
  other.material = 2;
  cache.colours(other, lit);
  EXPECT_EQ(cache.searches(), 4u);
}

// A camera at the origin looking along +z with every axis at half scale, so a cell centre
// 6144 units ahead lies exactly 3072 deep.
TerrainView half_scale_view(double eye_z, double eye_y = 0) {
  TerrainView view;
  // Cells are 512 units wide, so x = 256 is the centre line of column 0. In Q15 the 16384 below is
  // 0.5.
  view.eye = {256, eye_y, eye_z};
  view.view = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  view.width = 1024;
  return view;
}

bool listed(const std::vector<TerrainDraw>& list, int32_t column, int32_t row) {
  return std::any_of(list.begin(), list.end(),
                     [&](const TerrainDraw& d) { return d.column == column && d.row == row; });
}

TEST(TerrainPatches, DepthBoundIsInclusive) {
  std::vector<TerrainDraw> list;
  // Row 12 is centred at z = 12 * 512 + 256 = 6400, so from 256 it is 6144 ahead and 3072 deep,
  // and from 255 it is just beyond the bound. The second call reuses the list and must drop the
  // old entries for row 12 to be gone.
  list_terrain_patches(half_scale_view(256), list);
  EXPECT_TRUE(listed(list, 0, 12));  // centre 3072 deep
  list_terrain_patches(half_scale_view(255), list);
  EXPECT_FALSE(listed(list, 0, 12));  // 3072.5 deep
  EXPECT_TRUE(listed(list, 0, 11));
}

TEST(TerrainPatches, FarthestFirstWithDetailByDistance) {
  std::vector<TerrainDraw> list;
  list_terrain_patches(half_scale_view(256), list);
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(std::is_sorted(
      list.begin(), list.end(),
      [](const TerrainDraw& a, const TerrainDraw& b) { return a.centre_depth > b.centre_depth; }));
  for (const TerrainDraw& d : list) {
    const double distance = std::hypot(d.column * 512.0, d.row * 512.0);
    // Only the eye's own cell gets detail 2: its neighbours lie 512 or 724 away and get 1, and a
    // cell two columns off is at 1024, already 0.
    const uint32_t detail = distance < 512 ? 2 : distance < 1024 ? 1 : 0;
    EXPECT_EQ(d.detail, detail) << d.column << "," << d.row;
  }
  // More than 512 units behind the camera: never listed.
  EXPECT_TRUE(listed(list, 0, -2));
  // Row -2 is centred at z = -768, so its depth is (-768 - 256) / 2 = -512, still on the bound;
  // row -3 lies at -768.
  EXPECT_FALSE(listed(list, 0, -3));
}

TEST(TerrainPatches, AVeryWideCanvasListsAtMostItsReach) {
  TerrainView view;
  view.width = 100000;  // a zero matrix puts every cell at depth 0, on screen
  std::vector<TerrainDraw> list;
  list_terrain_patches(view, list);
  // That is 81 cells a side, 6561 in all.
  EXPECT_EQ(list.size(), size_t{(2 * 38 + 5) * (2 * 38 + 5)});
}

class TerrainFrameTest : public ::testing::Test {
 protected:
  // Draws one frame of material 1 seen from 300 units up and returns the number of patches drawn.
  // The layer, scene and terrain cache are members, so they carry over between calls within a
  // test.
  size_t run(uint32_t ground, bool tunnel = false) {
    render::EnvironmentEffects request;
    request.kind = ground;
    request.regions = codes({{1, 20}});
    const TerrainFrameInputs in{.view = half_scale_view(256, -300),
                                .tunnel = tunnel,
                                .key = {},
                                .palette = palette_,
                                .settings = {},
                                .vanish = {128, 96}};
    return terrain_.run(in, request,
                        {.scene_layer = &layer_, .surfaces = nullptr, .scene = &scene_});
  }

  std::array<uint16_t, 256> palette_ = grass_palette(1.0);
  render::Framebuffer layer_{256, 192, 1};
  render::shadows::Scene scene_;
  TerrainFrame terrain_;
};

TEST_F(TerrainFrameTest, DrawsPatchesAndAddsTheirCasters) {
  const size_t drawn = run(1);
  EXPECT_GT(drawn, 0u);
  EXPECT_EQ(terrain_.cached_patches(), drawn);
  EXPECT_FALSE(scene_.triangles.empty());
  EXPECT_TRUE(
      std::any_of(layer_.pixels.begin(), layer_.pixels.end(), [](uint8_t p) { return p != 0; }));
}

// Every listed patch is drawn at its own detail: the far ones with fewer, larger triangles.
TEST_F(TerrainFrameTest, FarPatchesAreDrawnAtLowerDetail) {
  std::vector<TerrainDraw> list;
  list_terrain_patches(half_scale_view(256, -300), list);
  // Detail d cuts a patch into 4^d squares of two triangles each, hence 2, 8 and 32.
  const size_t faces_by_detail[] = {2, 8, 32};
  size_t faces = 0;
  size_t far = 0;
  for (const TerrainDraw& d : list) {
    faces += faces_by_detail[d.detail];
    if (d.detail == 0) ++far;
  }
  ASSERT_GT(far, 0u);
  // Far and near patches must both be present, or the triangle count could not show that detail
  // varies by patch.
  ASSERT_LT(far, list.size());
  EXPECT_EQ(run(1), list.size());
  EXPECT_EQ(scene_.triangles.size(), faces);
  EXPECT_LT(faces, 32 * list.size());
  EXPECT_EQ(terrain_.drawn_material(), 1u);
}

TEST_F(TerrainFrameTest, FramesWithoutTerrainEmptyTheCache) {
  const struct {
    const char* name;
    uint32_t ground;
    bool tunnel;
  } cases[] = {{"ground off", 0, false}, {"tunnel", 1, true}, {"water", 6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A frame with terrain comes first, so that each case has a filled cache to empty and a
    // material to clear. The palette codes stay at 1 throughout, so the ground number or the
    // tunnel flag alone stops the drawing.
    ASSERT_GT(run(1), 0u);
    EXPECT_EQ(run(c.ground, c.tunnel), 0u);
    EXPECT_EQ(terrain_.cached_patches(), 0u);
    EXPECT_EQ(terrain_.drawn_material(), std::nullopt);
  }
}

}  // namespace
}  // namespace zorvane::app
