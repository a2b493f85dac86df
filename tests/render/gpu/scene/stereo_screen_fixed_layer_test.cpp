// Whether one rendering of a draw list serves both stereo eyes: screen-space records only, with
// their commands or picture-unit state, and without the marked sprites or tagged layer 2 when
// those are refused.
#include "render/gpu/scene/stereo_screen_fixed_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvane::render {
namespace {

// Both refusals are off unless a row sets them, so a row that names neither asks only whether its
// records are screen-space. The draws hold pointers to command batches owned by the test, which
// must outlive the table.
struct FixedLayerCase {
  const char* name;
  std::vector<GpuDrawRecord> draws;
  bool reject_tagged_layer2 = false;
  bool reject_flagged_sprites = false;
  bool expected;
};

// Gives a masked solid followed by a sprite whose scroll_y is the argument, so just the sprite
// differs between the batches. The solid carries its flag in every batch, and a check that ignored
// the command's kind would take it for a marked sprite.
RasterCommands fixed_layer_sprites(uint32_t scroll_y) {
  RasterCommands commands;
  RasterCommand sprite;
  sprite.textured = static_cast<uint32_t>(RasterKind::kSprite);
  sprite.scroll_y = scroll_y;
  RasterCommand solid;  // a solid command's bit 4 is its mask flag, not a sprite mark
  solid.scroll_y = kSolidMasked;
  commands.commands = {solid, sprite};
  return commands;
}

// The state is present here; the row for a background without one uses a plain GpuBackgroundDraw
// instead.
GpuBackgroundDraw fixed_layer_background(uint32_t mode, uint8_t tag) {
  GpuBackgroundDraw background;
  background.ppu = std::make_shared<simulation::TaviPpuState>();
  background.settings.mode = mode;
  background.settings.tag = tag;
  return background;
}

TEST(StereoScreenFixedLayer, AcceptsOnlyScreenSpaceRecords) {
  const RasterCommands plain = fixed_layer_sprites(0);
  // The value is 5: the mark is bit 4, and the extra low bit makes a test for equality with 4 miss
  // it.
  const RasterCommands marked = fixed_layer_sprites(4 | 1);
  const GpuRasterDraw raster{.commands = &plain};
  const GpuIndexedLayerDraw layer{.commands = &plain};
  // Refusals come in pairs of rows: the same record is accepted with the refusal off and rejected
  // with it on. The refusal of tagged layer 2 needs mode 2 and tag 2 together, so (2, 3) and (1,
  // 2) pass while (2, 2) does not. Several rejected rows put a good record beside the bad one, so
  // a check that stops at the first acceptable record would fail.
  const FixedLayerCase cases[] = {
      {.name = "empty list", .draws = {}, .expected = true},
      {.name = "raster and indexed layer", .draws = {raster, layer}, .expected = true},
      {.name = "backgrounds", .draws = {fixed_layer_background(2, 2)}, .expected = true},
      {.name = "raster without commands", .draws = {raster, GpuRasterDraw{}}, .expected = false},
      {.name = "indexed layer without commands",
       .draws = {GpuIndexedLayerDraw{}},
       .expected = false},
      {.name = "background without a state", .draws = {GpuBackgroundDraw{}}, .expected = false},
      {.name = "model", .draws = {raster, GpuModelDraw{}}, .expected = false},
      {.name = "grid", .draws = {GpuGridDraw{}, raster}, .expected = false},
      {.name = "dust", .draws = {GpuDustDraw{}}, .expected = false},
      {.name = "particles", .draws = {GpuParticleDraw{}}, .expected = false},
      {.name = "text", .draws = {GpuTextDraw{}}, .expected = false},
      {.name = "tagged layer 2 refused",
       .draws = {raster, fixed_layer_background(2, 2)},
       .reject_tagged_layer2 = true,
       .expected = false},
      {.name = "layer 2 with another tag",
       .draws = {fixed_layer_background(2, 3)},
       .reject_tagged_layer2 = true,
       .expected = true},
      {.name = "layer 1 with tag 2",
       .draws = {fixed_layer_background(1, 2)},
       .reject_tagged_layer2 = true,
       .expected = true},
      {.name = "marked sprite kept",
       .draws = {GpuRasterDraw{.commands = &marked}},
       .expected = true},
      {.name = "marked sprite refused in a raster",
       .draws = {GpuRasterDraw{.commands = &marked}},
       .reject_flagged_sprites = true,
       .expected = false},
      {.name = "marked sprite refused in an indexed layer",
       .draws = {raster, GpuIndexedLayerDraw{.commands = &marked}},
       .reject_flagged_sprites = true,
       .expected = false},
      {.name = "unmarked sprite and masked solid",
       .draws = {raster, layer},
       .reject_tagged_layer2 = true,
       .reject_flagged_sprites = true,
       .expected = true},
  };
  for (const FixedLayerCase& c : cases) {
    // The rows are independent, so a failed one is named and the loop goes on.
    EXPECT_EQ(stereo_screen_fixed_layer(c.draws, c.reject_tagged_layer2, c.reject_flagged_sprites),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace zorvane::render
