// The ground grid's projection against the software overlay's
// (render/overlays/ground_grid.cpp:DustRenderer::project_source_grid): the drawn lattice points
// in lattice order, at a table of eye positions and camera turns. Tolerance: none (words).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/overlays/dust_renderer.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/resident_memory.h"

namespace zorvane::render {
namespace {

using testing::model_projection;

class GridProjection : public zorvane::testing::GpuDeviceTest {};

TEST_F(GridProjection, DrawnPointsAreTheSoftwareOverlays) {
  std::mt19937 random(208);
  std::uniform_int_distribution<int> entry(-32768, 32767);
  std::uniform_real_distribution<double> place(-2000, 2000);
  struct Frame {
    uint32_t width;
    uint32_t height;
  };
  uint64_t drawn = 0;
  for (int n = 0; n < 12; ++n) {
    const Frame frame = n % 3 == 0 ? Frame{64, 56} : Frame{256, 224};
    timing::RenderTransform transform;
    transform.position = {place(random), place(random) / 8 - 300, place(random)};
    simulation::MatrixQ15 camera{32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    if (n > 0) {
      for (int16_t& value : camera) value = static_cast<int16_t>(entry(random) / (n % 4 + 1));
      camera[8] = 32767;  // mostly looking ahead, so that the lattice lies in front
    }
    const DustRenderer::GridLattice lattice = DustRenderer::source_grid_lattice(transform, camera);
    const std::vector<Int4> projected =
        testing::run_and_read<Int4>(device(), 225, [&](SDL_GPUCommandBuffer* commands) {
          return model_projection().enqueue_grid(device(), commands, lattice, frame.width,
                                                 frame.height, 0, 1);
        });
    ASSERT_EQ(projected.size(), 225u);
    const DustRenderer::ProjectedGrid want =
        DustRenderer::project_source_grid(transform, camera, frame.width, frame.height);
    std::vector<DustRenderer::GridPoint> got;
    for (const Int4& p : projected) {
      if (p[3] == 1) {
        got.push_back(
            {static_cast<uint16_t>(p[0]), static_cast<uint16_t>(p[1]), static_cast<int16_t>(p[2])});
      }
    }
    EXPECT_EQ(got, std::vector<DustRenderer::GridPoint>(want.points.begin(),
                                                        want.points.begin() + want.count))
        << "frame " << n;
    EXPECT_EQ(model_projection().status(), "Grid projection GPU resident");
    drawn += want.count;
  }
  EXPECT_GT(drawn, 300u) << "the frames must show the lattice";
}

// A stereo eye moves each point of the software projection sideways by its parallax,
// 256 * eye_x * (1 / convergence - 1 / depth) pixels in single precision with the depth capped
// at the far plane, rounded half up; a point moved off the frame is not drawn, and y and depth
// stay. Every point the mono projection draws is checked (a point moved onto the frame has no
// software position to compare with).
TEST_F(GridProjection, StereoEyeShiftsTheSoftwarePoints) {
  constexpr int kFar = 12287;
  std::mt19937 random(9);
  std::uniform_real_distribution<double> place(-2000, 2000);
  struct Eye {
    float eye_x, convergence;
  };
  const Eye eyes[] = {{4.0f, 64.0f}, {-4.0f, 64.0f}, {0.5f, 900.0f}, {-1.25f, 3000.0f}};
  uint32_t shifted = 0, dropped = 0;
  for (int n = 0; n < 8; ++n) {
    const Eye eye = eyes[n % 4];
    const uint32_t width = 256, height = 224;
    timing::RenderTransform transform;
    transform.position = {place(random), place(random) / 8 - 300, place(random)};
    const simulation::MatrixQ15 camera{32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    const DustRenderer::GridLattice lattice = DustRenderer::source_grid_lattice(transform, camera);
    const auto project = [&](float eye_x, float convergence) {
      return testing::run_and_read<Int4>(device(), 225, [&](SDL_GPUCommandBuffer* commands) {
        return model_projection().enqueue_grid(device(), commands, lattice, width, height, eye_x,
                                               convergence);
      });
    };
    const std::vector<Int4> mono = project(0, 1);
    const std::vector<Int4> stereo = project(eye.eye_x, eye.convergence);
    ASSERT_EQ(mono.size(), 225u);
    ASSERT_EQ(stereo.size(), 225u);
    const DustRenderer::ProjectedGrid want =
        DustRenderer::project_source_grid(transform, camera, width, height);
    uint32_t next = 0;  // the software point of the next drawn mono index
    for (size_t i = 0; i < mono.size(); ++i) {
      if (mono[i][3] != 1) continue;
      ASSERT_LT(next, want.count) << "frame " << n;
      const DustRenderer::GridPoint& p = want.points[next++];
      ASSERT_EQ(mono[i], (Int4{p.x, p.y, p.depth, 1})) << "frame " << n << " point " << i;
      const int far = std::min<int>(p.depth, kFar);
      const float moved =
          static_cast<float>(p.x) +
          256.0f * eye.eye_x * (1.0f / eye.convergence - 1.0f / static_cast<float>(far));
      const int x = static_cast<int>(std::floor(moved + 0.5f));
      const bool inside = x >= 0 && x < static_cast<int>(width);
      const Int4 expected = inside ? Int4{x, p.y, p.depth, 1} : Int4{0, 0, p.depth, 0};
      EXPECT_EQ(stereo[i], expected) << "frame " << n << " point " << i;
      shifted += inside && x != p.x ? 1 : 0;
      dropped += inside ? 0 : 1;
    }
    EXPECT_EQ(next, want.count) << "frame " << n;
  }
  EXPECT_GT(shifted, 50u) << "the eyes must move points";
  EXPECT_GT(dropped, 0u) << "some point must leave the frame";
}

// The lattice moves with the camera every frame: the software device keeps one compiled shader
// for it rather than compiling one more for each projection, code that stays for the whole run.
TEST_F(GridProjection, AMovingLatticeKeepsOneCompiledShader) {
  const auto project = [this](int k) {
    timing::RenderTransform transform;
    transform.position = {16.0 * k, -300, 40.0 * k};
    const simulation::MatrixQ15 camera{32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    const DustRenderer::GridLattice lattice = DustRenderer::source_grid_lattice(transform, camera);
    const std::vector<Int4> projected =
        testing::run_and_read<Int4>(device(), 225, [&](SDL_GPUCommandBuffer* commands) {
          return model_projection().enqueue_grid(device(), commands, lattice, 256, 224,
                                                 k % 2 == 0 ? 0.0f : 0.25f, 1);
        });
    ASSERT_EQ(projected.size(), 225u) << model_projection().status();
  };
  project(0);
  const size_t code = zorvane::testing::compiled_code_bytes();
  for (int k = 1; k <= 60; ++k) project(k);
  // One shader compiled anew adds at least a page of code.
  EXPECT_EQ(zorvane::testing::compiled_code_bytes(), code) << "shader code compiled per projection";
}

TEST_F(GridProjection, RefusedInputs) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  GpuProjection& projection = model_projection();
  const DustRenderer::GridLattice lattice{};
  EXPECT_EQ(projection.enqueue_grid(device(), commands, lattice, 0, 224, 0, 1), nullptr);
  EXPECT_EQ(projection.status(), "Invalid grid projection input");
  EXPECT_EQ(projection.enqueue_grid(device(), commands, lattice, 256, 224, 0, 0.5f), nullptr);
  EXPECT_EQ(projection.status(), "Invalid grid projection input");
  EXPECT_EQ(projection.enqueue_grid(device(), nullptr, lattice, 256, 224, 0, 1), nullptr);
  EXPECT_EQ(projection.status(), "Invalid grid projection input");
  SDL_CancelGPUCommandBuffer(commands);
}

}  // namespace
}  // namespace zorvane::render
