// A stereo eye's crosshair: flagged sprite tiles move by the eye's shift times their scale, every
// other command and batch stays as recorded, and a shift that cannot be applied refuses the list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>

#include "app/window/stereo_sprite_shift.h"

namespace zorvane::app {
namespace {

render::RasterCommand sprite_tile(int32_t left, int32_t scale, uint32_t flags) {
  return {.left = left,
          .top = 8,
          .right = left + 8 * scale,
          .bottom = 8 + 8 * scale,
          .u = left,
          .v = 8,
          .du = scale,
          .dv = 8,
          .textured = static_cast<uint32_t>(render::RasterKind::kSprite),
          .scroll_y = flags};
}

const render::RasterCommands& batch_of(const render::GpuDrawRecord& record) {
  return *std::get<render::GpuRasterDraw>(record).commands;
}

TEST(StereoSpriteShift, FlaggedSpriteTilesMoveByTheShiftTimesTheirScale) {
  render::RasterCommands crosshair(512, 448);
  crosshair.add(sprite_tile(100, 2, 4));  // flagged: moves
  crosshair.add(sprite_tile(140, 2, 1));  // a plain (flipped) sprite tile: stays
  crosshair.add({.left = 0, .top = 0, .right = 4, .bottom = 4});
  render::RasterCommands hud(512, 448);
  hud.add(sprite_tile(300, 2, 0));
  const std::vector<render::GpuDrawRecord> draws{
      render::GpuRasterDraw{.commands = &crosshair, .prepared_bins = true},
      render::GpuRasterDraw{.commands = &hud}, render::GpuGridDraw{}};

  std::deque<render::RasterCommands> shifted;
  const std::optional<std::vector<render::GpuDrawRecord>> moved =
      shift_fixed_sprites(draws, 1.75, shifted);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->size(), 3u);
  const render::RasterCommands& eye = batch_of((*moved)[0]);
  EXPECT_NE(&eye, &crosshair);
  EXPECT_FALSE(std::get<render::GpuRasterDraw>((*moved)[0]).prepared_bins);
  ASSERT_EQ(eye.commands.size(), 3u);
  EXPECT_EQ(eye.commands[0].left, 104);  // llround(2 x 1.75) = 4
  EXPECT_EQ(eye.commands[0].right, 120);
  EXPECT_EQ(eye.commands[0].u, 104);
  EXPECT_EQ(eye.commands[1], crosshair.commands[1]);
  EXPECT_EQ(eye.commands[2], crosshair.commands[2]);
  EXPECT_EQ(&batch_of((*moved)[1]), &hud);  // nothing flagged: the recorded batch
  EXPECT_TRUE(std::holds_alternative<render::GpuGridDraw>((*moved)[2]));
  EXPECT_EQ(crosshair.commands[0].left, 100);  // the recording keeps its own

  // A tile moved off the target is dropped, as the recorder drops one.
  std::deque<render::RasterCommands> far;
  const std::optional<std::vector<render::GpuDrawRecord>> gone =
      shift_fixed_sprites(draws, -60.0, far);
  ASSERT_TRUE(gone);
  EXPECT_EQ(batch_of((*gone)[0]).commands.size(), 2u);
}

TEST(StereoSpriteShift, AShiftThatCannotBeAppliedRefusesTheList) {
  struct Case {
    const char* name;
    double shift;
    render::RasterCommand command;
  };
  const Case cases[] = {
      {"not finite", std::numeric_limits<double>::infinity(), sprite_tile(100, 2, 4)},
      {"not a number", std::nan(""), sprite_tile(100, 2, 4)},
      {"past 65536", 65536.5, sprite_tile(100, 1, 4)},
      {"scale 0", 1.0, sprite_tile(100, 0, 4)},
      {"scale 11", 1.0, sprite_tile(100, 11, 4)},
      {"past 32 bits", 65536.0, sprite_tile(INT32_MAX - 100000, 10, 4)},
  };
  for (const Case& c : cases) {
    render::RasterCommands batch(512, 448);
    batch.commands.push_back(c.command);
    const std::vector<render::GpuDrawRecord> draws{render::GpuRasterDraw{.commands = &batch}};
    std::deque<render::RasterCommands> shifted;
    EXPECT_FALSE(shift_fixed_sprites(draws, c.shift, shifted)) << c.name;
  }
  // 65536 itself is allowed.
  render::RasterCommands batch(512, 448);
  batch.add(sprite_tile(100, 1, 4));
  const std::vector<render::GpuDrawRecord> draws{render::GpuRasterDraw{.commands = &batch}};
  std::deque<render::RasterCommands> shifted;
  EXPECT_TRUE(shift_fixed_sprites(draws, -65536.0, shifted));
}

}  // namespace
}  // namespace zorvane::app
