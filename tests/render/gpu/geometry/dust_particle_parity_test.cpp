// Dust and particles drawn through the GPU road (packing, projection in emulated doubles, point
// spans, the row-span raster pass) against the software overlays' drawings of the same frames
// (render/overlays/dust_renderer.cpp:DustRenderer::draw_dust_frame,
// render/overlays/particle_renderer.cpp:ParticleRenderer::draw_frame). Tolerance: none.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>

#include "render/overlays/dust_renderer.h"
#include "render/overlays/particle_renderer.h"
#include "tests/render/gpu/geometry/overlay_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::drawn_pixels;
using testing::gpu_overlay;
using testing::model_projection;
using testing::Picture;

// A camera turned a little away from looking straight ahead (the view is about 14 degrees wide).
simulation::MatrixQ15 turned_camera(std::mt19937& random, int n) {
  // The identity in Q15. An exact one would be 32768, which does not fit in int16_t, so 32767
  // stands in for it.
  simulation::MatrixQ15 camera{32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  // The first case looks straight ahead and returns before any random number is taken; later cases
  // take two.
  if (n == 0) return camera;
  std::uniform_real_distribution<double> angle(-0.1, 0.1);
  // Both angles are in radians, at most about 5.7 degrees either way. They turn the view about two
  // axes, and the nine entries below are the products of the two rotations.
  const double a = angle(random), b = angle(random);
  // Scaling by 32767 keeps a cosine of 1 inside int16_t. A sine of 0.1 radians, 0.09983, becomes
  // 3271.
  const auto q15 = [](double v) { return static_cast<int16_t>(std::lround(v * 32767)); };
  camera = {q15(std::cos(a)),
            0,
            q15(-std::sin(a)),
            q15(std::sin(a) * std::sin(b)),
            q15(std::cos(b)),
            q15(std::cos(a) * std::sin(b)),
            q15(std::sin(a) * std::cos(b)),
            q15(-std::sin(b)),
            q15(std::cos(a) * std::cos(b))};
  return camera;
}

class DustAndParticles : public zorvane::testing::GpuDeviceTest {};

// Each case is drawn twice from one DustFrame, by the software renderer and by the GPU, and the
// pictures must match exactly. The fixed seed makes the fields the same on every run.
TEST_F(DustAndParticles, DustIsTheSoftwareDrawing) {
  std::mt19937 random(511);
  std::uniform_int_distribution<int> byte(0, 255);
  struct Case {
    const char* name;
    uint32_t width, height, scale;
    size_t points;
    int32_t offset_x, offset_y, exclude_left, exclude_right;
  };
  // 511 is the largest field a frame can carry; RefusedFrames shows 512 turned down.
  const Case cases[] = {
      {"few points", 64, 56, 2, 60, 0, 0, 0, 0},
      {"a full field", 64, 56, 2, 511, 0, 0, 0, 0},
      {"offset and excluded columns", 64, 56, 2, 300, 5, -3, 20, 40},
      {"scale 1", 256, 224, 1, 511, -9, 4, 0, 0},
      {"scale 4", 64, 56, 4, 200, 0, 0, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    DustRenderer::DustFrame frame;
    std::uniform_real_distribution<double> eye(-30000, 30000);
    // Braces evaluate their elements from left to right, so the random numbers go to x, y and z in
    // a fixed order. Function arguments would not guarantee that.
    frame.transform.position = {eye(random), eye(random), eye(random)};
    std::uniform_real_distribution<double> depth(100, 6000);
    // Sideways offsets reach 0.3 of the depth, wider than the view, so some points fall outside
    // the frame and the rejection of such points is compared as well.
    std::uniform_real_distribution<double> side(-0.3, 0.3);
    for (size_t i = 0; i < c.points; ++i) {
      const double z = depth(random);
      // Dust coordinates wrap at 16 bits. The step through int64_t matters because converting an
      // out-of-range double straight to int16_t is undefined: 35000 becomes -30536 this way.
      const auto wrap = [](double v) { return static_cast<int16_t>(static_cast<int64_t>(v)); };
      frame.points.push_back({wrap(frame.transform.position[0] + z * side(random)),
                              wrap(frame.transform.position[1] + z * side(random)),
                              wrap(frame.transform.position[2] + z)});
    }
    for (uint8_t& colour : frame.colours) colour = static_cast<uint8_t>(byte(random));
    frame.camera = turned_camera(random, n++);
    frame.offset_x = c.offset_x;
    frame.offset_y = c.offset_y;
    frame.exclude_left = c.exclude_left;
    frame.exclude_right = c.exclude_right;
    Picture want = testing::blank_picture(c.width * c.scale, c.height * c.scale, c.scale);
    DustRenderer::draw_dust_frame(frame, want.frame);
    // Two empty pictures would compare equal, so the case must first prove that the software drew
    // something.
    EXPECT_GT(drawn_pixels(want), 0u) << c.name;
    const Picture got =
        gpu_overlay(device(), c.width, c.height, c.scale, [&](SDL_GPUCommandBuffer* commands) {
          // The projection has to come before the spans and on the same command buffer, since the
          // spans are built from the points it leaves behind. It takes the logical size, while the
          // spans take physical rows: 56 rows at scale 2 are 112.
          GpuProjection& projection = model_projection();
          EXPECT_NE(
              projection.enqueue_dust_frame(device(), commands, frame, c.width, c.height, 0, 1),
              nullptr)
              << projection.status();
          const std::array<int16_t, 2> excluded{static_cast<int16_t>(c.exclude_left),
                                                static_cast<int16_t>(c.exclude_right)};
          return std::pair{projection.enqueue_dust_spans(commands, c.height * c.scale, c.scale,
                                                         static_cast<uint8_t>(PixelLayer::Dust),
                                                         excluded, {}, {}),
                           static_cast<uint32_t>(c.points)};
        });
    EXPECT_EQ(testing::picture_difference(want, got, false), "") << c.name;
  }
}

// The same comparison as for dust, with one owner's particles. Dead slots and particles of another
// owner are mixed in, so both renderers also have to agree on which ones to leave out.
TEST_F(DustAndParticles, ParticlesAreTheSoftwareDrawing) {
  std::mt19937 random(300);
  struct Case {
    const char* name;
    uint32_t width, height, scale;
    size_t particles;
    double alpha;
    std::array<int32_t, 2> clip;
  };
  // A clip of {0, 0} leaves the columns unclipped: the check for drawn pixels requires something
  // to appear in those cases too.
  const Case cases[] = {
      {"dots and streaks", 64, 56, 2, 60, 0.25, {0, 0}},
      {"a full set", 64, 56, 2, 300, 1.0, {0, 0}},
      {"clipped columns", 64, 56, 2, 200, 0.5, {10, 41}},
      {"scale 1", 256, 224, 1, 300, 0.75, {0, 0}},
      {"scale 3", 64, 56, 3, 100, 0.0, {0, 0}},
  };
  const uint16_t owner = 7;
  for (const Case& c : cases) {
    ParticleRenderer::OwnerFrame frame;
    frame.owner = owner;
    frame.pose.x = 12.5;
    frame.pose.y = -30.25;
    frame.pose.z = 900.75;
    frame.pose.clip_columns = c.clip;
    frame.alpha = c.alpha;
    frame.colour_base = 0x40;
    std::uniform_int_distribution<int> place(-500, 500);
    std::uniform_int_distribution<int> move(-40, 40);
    std::uniform_int_distribution<int> pick(0, 15);
    for (size_t i = 0; i < c.particles; ++i) {
      simulation::ParticleState p;
      // Each of these picks is a new draw from 0 to 15: about one particle in 16 is dead, one in
      // 16 belongs to the next owner and six in 16 are streaks.
      p.life = pick(random) == 0 ? 0 : 9;  // some dead slots
      p.owner = pick(random) == 1 ? owner + 1 : owner;
      p.flags = pick(random) < 6 ? ParticleRenderer::kStreak : 0;
      p.colour = static_cast<uint8_t>(pick(random) * 3);
      p.x = static_cast<int16_t>(place(random));
      p.y = static_cast<int16_t>(place(random) / 2);
      p.z = static_cast<int16_t>(place(random));
      // Streaks reach far, some off the frame.
      const int reach = (p.flags & ParticleRenderer::kStreak) != 0 ? 4 : 1;
      p.previous_x = static_cast<int16_t>(p.x + move(random) * reach);
      p.previous_y = static_cast<int16_t>(p.y + move(random) * reach);
      p.previous_z = static_cast<int16_t>(p.z + move(random) * reach);
      frame.particles.push_back(p);
    }
    uint32_t packed = 0;
    // Only live particles of this owner count. This number, not the size of the list, goes to
    // gpu_overlay beside the spans, whereas dust passes all its points.
    for (const auto& p : frame.particles) packed += p.life != 0 && p.owner == owner ? 1 : 0;
    Picture want = testing::blank_picture(c.width * c.scale, c.height * c.scale, c.scale);
    ParticleRenderer::draw_frame(frame, want.frame);
    EXPECT_GT(drawn_pixels(want), 0u) << c.name;
    const Picture got =
        gpu_overlay(device(), c.width, c.height, c.scale, [&](SDL_GPUCommandBuffer* commands) {
          GpuProjection& projection = model_projection();
          EXPECT_NE(
              projection.enqueue_particle_frame(device(), commands, frame, c.width, c.height, 0, 1),
              nullptr)
              << projection.status();
          // The GPU road takes the clip columns again at the span stage, so they must equal the
          // pose's columns that the software drawing uses.
          const std::array<int16_t, 2> clip{static_cast<int16_t>(c.clip[0]),
                                            static_cast<int16_t>(c.clip[1])};
          return std::pair{projection.enqueue_particle_spans(
                               commands, c.height * c.scale, c.scale,
                               static_cast<uint8_t>(PixelLayer::Model), clip, {}, {}),
                           packed};
        });
    EXPECT_EQ(testing::picture_difference(want, got, false), "") << c.name;
  }
}

// Each call replaces the status text, so it is checked straight after the call it belongs to. The
// refusals run from empty frames through oversized ones to null buffers.
TEST_F(DustAndParticles, RefusedFrames) {
  GpuProjection& projection = model_projection();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ParticleRenderer::OwnerFrame particles;
  EXPECT_EQ(projection.enqueue_particle_frame(device(), commands, particles, 64, 56, 0, 1),
            nullptr);
  EXPECT_EQ(projection.status(), "Empty particle frame");
  // One more than the 300 particles of the full set above, which is accepted.
  particles.particles.resize(301);
  EXPECT_EQ(projection.enqueue_particle_frame(device(), commands, particles, 64, 56, 0, 1),
            nullptr);
  EXPECT_EQ(projection.status(), "Invalid particle frame layout");
  EXPECT_EQ(projection.enqueue_particles(device(), commands, nullptr, {}), nullptr);
  EXPECT_EQ(projection.status(), "Invalid particle projection input");
  DustRenderer::DustFrame dust;
  EXPECT_EQ(projection.enqueue_dust_frame(device(), commands, dust, 64, 56, 0, 1), nullptr);
  EXPECT_EQ(projection.status(), "Invalid dust frame layout");
  // One point beyond the accepted 511. An empty dust frame and an oversized one are refused with
  // different messages.
  dust.points.resize(512);
  EXPECT_EQ(projection.enqueue_dust_frame(device(), commands, dust, 64, 56, 0, 1), nullptr);
  EXPECT_EQ(projection.status(), "Invalid dust snapshot");
  EXPECT_EQ(projection.enqueue_dust(device(), commands, nullptr, nullptr, {}), nullptr);
  EXPECT_EQ(projection.status(), "Invalid dust projection input");
  // A failed projection leaves no points for spans.
  EXPECT_EQ(projection.enqueue_dust_spans(commands, 112, 2, 3, {0, 0}, {}, {}), nullptr);
  EXPECT_EQ(projection.status(),
            "Grid spans require matching projected points on the same command");
  // No projection was accepted, so there is no work to wait for. SDL still needs an acquired
  // command buffer to be either submitted or cancelled.
  SDL_CancelGPUCommandBuffer(commands);
}

}  // namespace
}  // namespace zorvane::render
