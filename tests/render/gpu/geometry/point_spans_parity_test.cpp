// Overlay points drawn through the GPU road (projection, point spans, the row-span raster pass)
// against the software overlays' drawings of the same frames: the ground grid's points
// (render/overlays/ground_grid.cpp:draw_grid_points) and lines (draw_grid_lines_frame, from
// several starting points). Tolerance: none (words and integers).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "render/overlays/dust_renderer.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::model_projection;
using testing::Picture;

constexpr uint8_t kSpanColour = 0x5A;
constexpr auto kDustTag = static_cast<uint8_t>(PixelLayer::Dust);

struct GridScene {
  timing::RenderTransform transform;
  simulation::MatrixQ15 camera{};
};

// A camera over the lattice, mostly looking ahead so that the lattice lies in front.
GridScene grid_scene(std::mt19937& random, int n) {
  std::uniform_int_distribution<int> entry(-32768, 32767);
  std::uniform_real_distribution<double> place(-2000, 2000);
  GridScene scene;
  scene.transform.position = {place(random), place(random) / 8 - 300, place(random)};
  scene.camera = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  if (n > 0) {
    for (int16_t& value : scene.camera) value = static_cast<int16_t>(entry(random) / (n % 4 + 1));
    scene.camera[8] = 32767;
  }
  return scene;
}

// The grid projected, turned into spans with `start` (null: points) and drawn by the row-span
// raster pass into a new frame of width x height logical pixels at `scale`.
Picture gpu_grid(SDL_GPUDevice* device, const GridScene& scene, uint32_t width, uint32_t height,
                 uint32_t scale, const int16_t* start) {
  GpuRasterOutput output;
  testing::submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
    GpuProjection& projection = model_projection();
    const DustRenderer::GridLattice lattice =
        DustRenderer::source_grid_lattice(scene.transform, scene.camera);
    ASSERT_NE(projection.enqueue_grid(device, commands, lattice, width, height, 0, 1), nullptr)
        << projection.status();
    SDL_GPUBuffer* spans = projection.enqueue_grid_spans(commands, height * scale, scale,
                                                         kSpanColour, kDustTag, start, {}, {});
    ASSERT_NE(spans, nullptr) << projection.status();
    EXPECT_EQ(projection.status(), "Grid spans GPU resident");
    const uint32_t pieces = start != nullptr ? 3 : 1;
    output = testing::span_raster().enqueue_row_spans(
        device, commands,
        {.spans = spans,
         .span_count = static_cast<uint32_t>(DustRenderer::kGridPoints) * pieces,
         .width = width * scale,
         .height = height * scale,
         .mark_drawn = true});
    EXPECT_NE(output.pixels, nullptr) << testing::span_raster().status();
  });
  return testing::read_output(device, output, scale);
}

class PointSpans : public zorvane::testing::GpuDeviceTest {};

TEST_F(PointSpans, GridPointsAndLinesAreTheSoftwareOverlays) {
  std::mt19937 random(912);
  struct Frame {
    uint32_t width;
    uint32_t height;
    uint32_t scale;
  };
  const Frame frames[] = {{64, 56, 2}, {64, 56, 2}, {64, 56, 1}, {256, 224, 1}, {64, 56, 3}};
  uint64_t drawn = 0;
  for (int n = 0; n < static_cast<int>(std::size(frames)); ++n) {
    const Frame f = frames[n];
    const GridScene scene = grid_scene(random, n);
    const DustRenderer::ProjectedGrid grid =
        DustRenderer::project_source_grid(scene.transform, scene.camera, f.width, f.height);
    drawn += grid.count;

    Picture points = testing::blank_picture(f.width * f.scale, f.height * f.scale, f.scale);
    DustRenderer::draw_grid_points(grid, points.frame, kSpanColour);
    EXPECT_EQ(testing::picture_difference(
                  points, gpu_grid(device(), scene, f.width, f.height, f.scale, nullptr), false),
              "")
        << "points, frame " << n;

    // Lines from the last frame's end, from outside the frame on either side, and from a point
    // below the lattice.
    const int16_t starts[][2] = {{10, 20},
                                 {-7, 3},
                                 {static_cast<int16_t>(f.width + 9), 1},
                                 {5, static_cast<int16_t>(f.height - 1)}};
    for (const auto& start : starts) {
      DustRenderer::GridLinesFrame lines;
      lines.points = grid.points;
      lines.count = grid.count;
      lines.start = (static_cast<uint32_t>(start[0]) & 0xFFFFU) |
                    ((static_cast<uint32_t>(start[1]) & 0xFFFFU) << 16);
      Picture want = testing::blank_picture(f.width * f.scale, f.height * f.scale, f.scale);
      DustRenderer::draw_grid_lines_frame(lines, want.frame, kSpanColour);
      EXPECT_EQ(testing::picture_difference(
                    want, gpu_grid(device(), scene, f.width, f.height, f.scale, start), false),
                "")
          << "lines from " << start[0] << ", " << start[1] << ", frame " << n;
    }
  }
  EXPECT_GT(drawn, 80u) << "the frames must show the lattice";
}

TEST_F(PointSpans, SpansNeedMatchingPointsOfTheSameCommandBuffer) {
  // A projection of its own: the shared one keeps the dust and particle points of earlier tests,
  // recorded on command buffers that SDL may hand out again at the same address.
  GpuProjection projection;
  const GridScene scene = [] {
    std::mt19937 random(1);
    return grid_scene(random, 0);
  }();
  const DustRenderer::GridLattice lattice =
      DustRenderer::source_grid_lattice(scene.transform, scene.camera);
  const std::string mismatch = "Grid spans require matching projected points on the same command";
  SDL_GPUCommandBuffer* first = SDL_AcquireGPUCommandBuffer(device());
  SDL_GPUCommandBuffer* second = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(projection.enqueue_grid(device(), first, lattice, 64, 56, 0, 1), nullptr);
  struct Case {
    const char* name;
    SDL_GPUCommandBuffer* commands;
    uint32_t height;
    uint32_t scale;
    uint32_t mode;
    GpuProjection::SpanOutput output;
    std::array<float, 2> jitter;
    std::string status;
  };
  const Case cases[] = {
      {"another command buffer", second, 112, 2, 0, {}, {}, mismatch},
      {"another logical height", first, 112, 1, 0, {}, {}, mismatch},
      {"another independent height", first, 112, 2, 0, {64, 57, 128}, {}, mismatch},
      {"no dust projection", first, 112, 2, 2, {}, {}, mismatch},
      {"no particle projection", first, 112, 2, 3, {}, {}, mismatch},
      {"no command buffer", nullptr, 112, 2, 0, {}, {}, "Invalid grid span input"},
      {"scale 33", first, 33 * 56, 33, 0, {}, {}, "Invalid grid span input"},
      {"height not a multiple", first, 113, 2, 0, {}, {}, "Invalid grid span input"},
      {"height 8193", first, 8193, 1, 0, {64, 56, 128}, {}, "Invalid grid span input"},
      {"raster width 8193", first, 112, 2, 0, {64, 56, 8193}, {}, "Invalid grid span input"},
      {"jitter past 16", first, 112, 2, 0, {}, {16.5f, 0}, "Invalid grid span input"},
      {"same command buffer", first, 112, 2, 0, {}, {}, "Grid spans GPU resident"},
      {"independent output",
       first,
       200,
       1,
       1,
       {64, 56, 100},
       {0.25f, -0.5f},
       "Grid spans GPU resident"},
  };
  const int16_t start[2] = {3, 4};
  for (const Case& c : cases) {
    SDL_GPUBuffer* spans = projection.enqueue_point_spans(c.commands, c.height, c.scale, 1, 3,
                                                          start, c.mode, c.output, c.jitter);
    EXPECT_EQ(spans != nullptr, c.status == "Grid spans GPU resident") << c.name;
    EXPECT_EQ(projection.status(), c.status) << c.name;
  }
  // A grid-line span grid past one storage binding is refused rather than dispatched.
  ASSERT_NE(projection.enqueue_grid(device(), first, lattice, 64, 8192, 0, 1), nullptr);
  EXPECT_EQ(projection.enqueue_grid_spans(first, 8192, 1, 1, 3, start, {}, {}), nullptr);
  EXPECT_NE(projection.status().find("more than one storage binding holds"), std::string::npos)
      << projection.status();
  testing::submit_and_wait_commands(device(), first);
  SDL_CancelGPUCommandBuffer(second);
}

}  // namespace
}  // namespace zorvane::render
