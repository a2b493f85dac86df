/*
 * Tests drawing particles into a framebuffer by reading back which pixels took the particle
 * colour, as offsets from the screen centre. At depth 256 one world unit is one pixel, so expected
 * positions can be read straight from the particle. Most tests go through the draw helper, which
 * renders one list for one owner. The last two compare whole images: a captured frame against
 * direct drawing, and replayed commands against direct drawing.
 */
#include "render/overlays/particle_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::render {
namespace {

using simulation::ParticleState;
using Pixels = std::vector<std::pair<int, int>>;

constexpr uint32_t kParticleWidth = 256;
constexpr uint32_t kParticleHeight = 224;
constexpr uint16_t kOwner = 7;

// A particle at depth 256 (the pose supplies z), x and y in pixels from the centre.
ParticleState at(int16_t x, int16_t y, uint8_t flags = 0) {
  // Previous and current position start equal, so the interpolation fraction has no effect until a
  // test changes a previous value. A nonzero life marks the slot as in use.
  ParticleState p;
  p.life = 10;
  p.flags = flags;
  p.colour = 5;
  p.x = p.previous_x = x;
  p.y = p.previous_y = y;
  p.owner = kOwner;
  return p;
}

// The pose is added to the particle's own position, so z here is the depth of a particle whose z
// is 0.
RenderPose pose_at_depth(double z) {
  RenderPose pose;
  pose.z = z;
  return pose;
}

// Matches one exact colour and returns offsets from the centre at (128, 112). The casts to int
// come before the subtraction because unsigned values left of or above the centre would wrap.
Pixels drawn(const Framebuffer& f, uint8_t colour) {
  Pixels pixels;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      if (f.pixels[y * f.width + x] == colour) {
        pixels.emplace_back(static_cast<int>(x) - static_cast<int>(kParticleWidth / 2),
                            static_cast<int>(y) - static_cast<int>(kParticleHeight / 2));
      }
    }
  }
  return pixels;
}

// Colour base 100 plus the particle's colour 5 gives the 105 searched for. An empty result means
// that the particles were culled or skipped.
Pixels draw(const std::vector<ParticleState>& particles, const RenderPose& pose,
            double alpha = 1.0) {
  Framebuffer target(kParticleWidth, kParticleHeight, 1);
  ParticleRenderer::draw_particles(particles, kOwner, pose, alpha, target, 100);
  return drawn(target, 105);
}

// The given point is the top left pixel of the 2 by 2 block, not its middle. The edge and clip
// tests depend on this.
Pixels block(int x, int y) {
  return {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
}

TEST(ParticleRenderer, DrawsALiveParticleOfTheOwnerAsABlock) {
  Framebuffer target(kParticleWidth, kParticleHeight, 1);
  target.enable_layer_tags(true);
  ParticleRenderer::draw_particles(std::vector{at(3, -2)}, kOwner, pose_at_depth(256), 1.0, target,
                                   100);
  EXPECT_THAT(drawn(target, 105), ::testing::UnorderedElementsAreArray(block(3, -2)));
  // Offset (3, -2) is row 110 and column 131 on the screen. The tag must be set on the pixel, yet
  // be back to none on the target once drawing ends.
  EXPECT_EQ(target.layer_tags[(kParticleHeight / 2 - 2) * kParticleWidth + kParticleWidth / 2 + 3],
            static_cast<uint8_t>(PixelLayer::Model));
  EXPECT_EQ(target.current_tag, kNoTag);
}

TEST(ParticleRenderer, SkipsFreeSlotsAndOtherOwners) {
  // Each particle fails one condition only: the first has the right owner but no life, the second
  // is alive but belongs to another owner.
  ParticleState free = at(0, 0);
  free.life = 0;
  ParticleState other = at(0, 0);
  other.owner = kOwner + 1;
  EXPECT_TRUE(draw({free, other}, pose_at_depth(256)).empty());
}

TEST(ParticleRenderer, InterpolatesWithTheFractionClamped) {
  ParticleState p = at(20, 0);
  p.previous_x = 10;
  struct Case {
    double alpha;
    int x;
  };
  // Half way from 10 to 20 is 15. Fractions below 0 or above 1 stop at the end positions instead
  // of running past them.
  for (const Case c : {Case{-0.5, 10}, Case{0.5, 15}, Case{2.0, 20}}) {
    SCOPED_TRACE(c.alpha);
    EXPECT_THAT(draw({p}, pose_at_depth(256), c.alpha),
                ::testing::UnorderedElementsAreArray(block(c.x, 0)));
  }
}

TEST(ParticleRenderer, AMoveAcrossTheWorldEdgeIsTheShortWay) {
  // x went from 32,760 to -32,760: +16 wrapped, so half way is 32,768 (drawn through the pose).
  ParticleState p = at(-32760, 0);
  // The wrapped step is 16, so half of it leads to 32760 + 8 = 32768, and the pose of -32764
  // brings that to 4. Without wrapping, the midpoint would be 0 and land far off screen.
  p.previous_x = 32760;
  RenderPose pose = pose_at_depth(256);
  pose.x = -32768 + 4;
  EXPECT_THAT(draw({p}, pose, 0.5), ::testing::UnorderedElementsAreArray(block(4, 0)));
}

TEST(ParticleRenderer, DepthAndTheFrameEdgeCull) {
  // The near limit is 256 itself: the other tests draw at exactly that depth, and 255.9 is already
  // too close.
  EXPECT_TRUE(draw({at(0, 0)}, pose_at_depth(255.9)).empty());
  // x = width - 1 has no room for the block's second column; width - 2 has.
  EXPECT_TRUE(draw({at(kParticleWidth / 2 - 1, 0)}, pose_at_depth(256)).empty());
  // Offset 126 is column 254, so the block fills columns 254 and 255. Offset 127 would need column
  // 256, and the whole block is dropped rather than cut.
  EXPECT_EQ(draw({at(kParticleWidth / 2 - 2, 0)}, pose_at_depth(256)).size(), 4U);
  EXPECT_TRUE(draw({at(0, kParticleHeight / 2 - 1)}, pose_at_depth(256)).empty());
  // Offset -129 is column -1. A block that starts left of the frame is dropped too, although its
  // second column would be inside.
  EXPECT_TRUE(
      draw({at(-static_cast<int16_t>(kParticleWidth / 2) - 1, 0)}, pose_at_depth(256)).empty());
}

TEST(ParticleRenderer, ClipColumnsKeepOnlyTheWindow) {
  RenderPose pose = pose_at_depth(256);
  // The window is half open: column 199 is kept and column 200 is not. Unlike the frame edge, it
  // cuts a block column by column.
  pose.clip_columns = {100, 200};
  // Screen x 199 is 71 right of the centre: only its left column is inside [100, 200).
  EXPECT_THAT(draw({at(199 - kParticleWidth / 2, 0)}, pose),
              ::testing::UnorderedElementsAre(std::pair{71, 0}, std::pair{71, 1}));
  pose.clip_columns = {200, 100};  // an empty window clips nothing
  EXPECT_EQ(draw({at(199 - kParticleWidth / 2, 0)}, pose).size(), 4U);
}

TEST(ParticleRenderer, StreaksAreLinesFromThePreviousPosition) {
  // With a fraction of 1 the line ends at the current position (4, 2). It is one pixel wide, and y
  // rises by half a pixel per column, with halves rounded up: 0.5 gives 1 and 1.5 gives 2.
  ParticleState p = at(4, 2, ParticleRenderer::kStreak);
  p.previous_x = 0;
  p.previous_y = 0;
  EXPECT_THAT(draw({p}, pose_at_depth(256), 1.0),
              ::testing::UnorderedElementsAre(std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 1},
                                              std::pair{3, 2}, std::pair{4, 2}));
  // A previous position behind the near plane drops the streak.
  p.previous_z = -100;
  EXPECT_TRUE(draw({p}, pose_at_depth(256), 1.0).empty());
}

TEST(ParticleRenderer, CapturedFramesHoldTheOwnersLiveParticlesInSlotOrder) {
  const testing::CartridgeKit kit;
  const assets::RomImage rom = kit.rom();
  simulation::ParticleSystem system(rom, 0x018000, 0x018100);
  // The three calls fill slots 0 and 1, then 2 for the other owner, then 3. The owner's third
  // captured particle must therefore equal slot 3, which shows that slot 2 was left out and the
  // order kept.
  system.make_particles(kOwner, 0, 10, 2);
  system.make_particles(kOwner + 1, 0, 10, 1);
  system.make_particles(kOwner, 0, 10, 1);
  RenderPose pose = pose_at_depth(300);
  const auto frame = ParticleRenderer::prepare_owner(system, kOwner, pose, 0.25, 100);
  ASSERT_EQ(frame.particles.size(), 3U);
  EXPECT_EQ(frame.particles[2], system.particles()[3]);
  EXPECT_EQ(frame.owner, kOwner);
  EXPECT_EQ(frame.alpha, 0.25);
  EXPECT_EQ(frame.colour_base, 100);
  Framebuffer direct(kParticleWidth, kParticleHeight, 1),
      captured(kParticleWidth, kParticleHeight, 1);
  // The direct path filters by owner while drawing, the captured path draws the copied list. Pose,
  // fraction and colour base are the same, so the images must match.
  ParticleRenderer::draw_owner(system, kOwner, pose, 0.25, direct, 100);
  ParticleRenderer::draw_frame(frame, captured);
  EXPECT_EQ(direct.pixels, captured.pixels);
}

TEST(ParticleRenderer, RecordedParticlesReplayAsDrawn) {
  ParticleRenderer::OwnerFrame frame;
  // One block and one streak, so both ways of drawing go through the recorder.
  frame.particles = {at(1, 1), at(-5, 3, ParticleRenderer::kStreak)};
  // Gives the streak some length: it runs from x = -9 to the interpolated -9 + 0.25 * 4 = -8,
  // before projection at depth 300.
  frame.particles[1].previous_x = -9;
  frame.owner = kOwner;
  frame.pose = pose_at_depth(300);
  frame.alpha = 0.25;
  frame.colour_base = 100;
  Framebuffer direct(kParticleWidth, kParticleHeight, 3),
      recorded(kParticleWidth, kParticleHeight, 3);
  ParticleRenderer::draw_frame(frame, direct);
  RasterCommands commands(recorded.width, recorded.height);
  // The target holds a plain pointer to the commands, so they must outlive the drawing into it.
  recorded.recorder = &commands;
  ParticleRenderer::draw_frame(frame, recorded);
  Framebuffer replayed(kParticleWidth, kParticleHeight, 3);
  replay_raster_commands(commands, replayed, nullptr, true);
  // Two blank images would also compare equal, so the direct one must contain particle pixels.
  EXPECT_FALSE(drawn(direct, 105).empty());
  EXPECT_EQ(direct.pixels, replayed.pixels);
}

}  // namespace
}  // namespace zorvane::render
