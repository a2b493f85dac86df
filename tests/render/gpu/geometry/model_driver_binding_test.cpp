// Large frames against the 128 MiB storage binding: a model draw whose surface samples (16
// bytes a pixel) or geometry depths (4 bytes a pixel, for motion) would pass one binding is
// refused by the rasteriser before anything is drawn; motion vectors (16 bytes a pixel) past one
// binding by the motion stage. Either way the draw's output is all zero and its ray
// source empty, so the caller replays the model in software instead of showing half of it.
#include <gtest/gtest.h>

#include <string>

#include "render/gpu/geometry/gpu_model.h"
#include "tests/render/gpu/geometry/model_driver_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::ModelDrawResult;

constexpr const char* kBindingRefusal = "Invalid GPU row-span dimensions";

struct BindingCase {
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  bool surfaces = false;
  bool motion_planes = false;
  bool previous_pose = false;
  std::string status;  // empty: the draw is accepted
};

class ModelDriverBinding : public zorvane::testing::GpuDeviceTest {};

TEST_F(ModelDriverBinding, FramesPastOneBindingAreRefusedByTheRasteriser) {
  const BindingCase cases[] = {
      // 4096 x 2048 surface samples fill one binding exactly.
      {.name = "surfaces of one binding",
       .width = 4096,
       .height = 2048,
       .surfaces = true,
       .status = ""},
      {.name = "surfaces of one binding and a row",
       .width = 4096,
       .height = 2049,
       .surfaces = true,
       .status = kBindingRefusal},
      // Depths fill one binding at 8192 x 4096; one row more is refused.
      {.name = "motion planes of one binding and a row",
       .width = 8192,
       .height = 4097,
       .motion_planes = true,
       .status = kBindingRefusal},
      {.name = "a previous pose, one binding of depths and a row",
       .width = 8192,
       .height = 4097,
       .previous_pose = true,
       .status = kBindingRefusal},
      // Depths fit, the 16-byte motion vectors of the same pixels do not: the motion stage
      // refuses the draw after the rasteriser, still as a whole.
      {.name = "a previous pose past one binding of motion vectors",
       .width = 4096,
       .height = 2049,
       .previous_pose = true,
       .status = "GPU motion vectors needs 134283264 bytes, more than one storage binding holds "
                 "(134217728)"},
      {.name = "surfaces and motion planes past one binding",
       .width = 4096,
       .height = 2049,
       .surfaces = true,
       .motion_planes = true,
       .status = kBindingRefusal},
  };
  const assets::Shape& shape = testing::driver_shape();
  for (const BindingCase& c : cases) {
    SCOPED_TRACE(c.name);
    GpuModelRequest draw = testing::driver_draw(shape);
    draw.width = c.width;
    draw.height = c.height;
    draw.want_surfaces = c.surfaces;
    draw.want_motion_planes = c.motion_planes;
    draw.pose.continuous = c.previous_pose;  // motion is generated for continuous poses
    RenderPose previous = draw.pose;
    previous.x -= 4;
    if (c.previous_pose) draw.previous_pose = &previous;
    GpuModelRaySource rays;
    draw.ray_source = &rays;
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    draw.device = device();
    draw.command_buffer = commands;
    const GpuRasterOutput output = testing::first_model().enqueue(draw);
    const std::string status = testing::first_model().status();
    testing::submit_and_wait_commands(device(), commands);
    if (c.status.empty()) {
      EXPECT_EQ(status, "Packed model geometry GPU resident");
      EXPECT_NE(output.pixels, nullptr);
      EXPECT_NE(output.surfaces, nullptr);
      EXPECT_FALSE(rays.triangles.empty());
      continue;
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(output, GpuRasterOutput{});
    EXPECT_EQ(rays.points, nullptr);
    EXPECT_EQ(rays.point_count, 0u);
    EXPECT_TRUE(rays.triangles.empty());
    EXPECT_TRUE(rays.topology.empty());
  }
  // The driver draws again after a refusal.
  const ModelDrawResult after =
      testing::run_model_draw(device(), testing::first_model(), testing::driver_draw(shape));
  EXPECT_EQ(after.status, "Packed model geometry GPU resident");
}

}  // namespace
}  // namespace zorvane::render
