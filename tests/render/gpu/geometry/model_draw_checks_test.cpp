// The model driver's call checks, without a device: the frame and scale bounds, a temporal draw
// over a background, explicit raster sizes, jitter; and what a valid call paints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "render/gpu/geometry/model_draw_checks.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Stand-ins the checks compare with null only.
SDL_GPUDevice* const kCheckDevice = reinterpret_cast<SDL_GPUDevice*>(0x10);
SDL_GPUCommandBuffer* const kCheckCommands = reinterpret_cast<SDL_GPUCommandBuffer*>(0x20);

// Sets the two flags that an explicit raster size and a non-zero jitter both depend on; the tests
// below change this pose or leave it out to reach the refusals.
RenderPose continuous_subpixel_pose() {
  RenderPose pose{};
  pose.continuous = true;
  pose.subpixel = true;
  return pose;
}

// One row of the table. The defaults form a valid 256 x 224 draw at scale 1, so a row names only
// what it changes. An accepted row must also give physical, since its zero default would fail the
// size comparison.
struct DrawCheckCase {
  std::string name{};
  uint32_t width = 256;
  uint32_t height = 224;
  uint32_t scale = 1;
  bool device = true;
  bool commands = true;
  bool previous = false;
  bool background = false;
  // Left at {0, 0}, no explicit size is requested and the frame is width and height times scale.
  // One non-zero entry is enough to count as a request, which is why (0, 5) is refused.
  std::array<uint32_t, 2> raster_size{};
  RenderPose pose{};
  std::array<float, 2> jitter{};
  std::string message{};  // empty: accepted
  // The frame size expected back: 256 x 224 at scale 4 gives 1024 x 896, while an explicit 640 x
  // 480 is taken as it is, even at scale 3.
  std::array<uint32_t, 2> physical{};
};

std::vector<DrawCheckCase> draw_check_cases() {
  // Differs from the accepted pose by wabble alone, so that flag is what gets its row refused.
  RenderPose wave = continuous_subpixel_pose();
  wave.wabble = true;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string invalid = "Invalid GPU model input";
  // Covers a bad size as well as a bad pose: (0, 5) and (32768, 480) get this text although their
  // pose is suitable.
  const std::string custom =
      "Custom model raster requires continuous geometry without wave effects";
  return {
      {.name = "plain", .physical = {256, 224}},
      {.name = "scale 4", .scale = 4, .physical = {1024, 896}},
      {.name = "widest", .width = 32767, .height = 1, .physical = {32767, 1}},
      {.name = "32,768 wide", .width = 32768, .message = invalid},
      {.name = "32,768 high", .height = 32768, .message = invalid},
      {.name = "zero wide", .width = 0, .message = invalid},
      {.name = "scale 0", .scale = 0, .message = invalid},
      {.name = "scale 10", .scale = 10, .physical = {2560, 2240}},
      {.name = "scale 11", .scale = 11, .message = invalid},
      {.name = "no device", .device = false, .message = invalid},
      {.name = "no command buffer", .commands = false, .message = invalid},
      {.name = "previous pose over a background",
       .previous = true,
       .background = true,
       .message = "Temporal model draws must be merged after motion generation"},
      {.name = "previous pose alone", .previous = true, .physical = {256, 224}},
      {.name = "raster (0, 5)",
       .raster_size = {0, 5},
       .pose = continuous_subpixel_pose(),
       .message = custom},
      {.name = "raster (640, 480), native pose", .raster_size = {640, 480}, .message = custom},
      {.name = "raster (640, 480), wave pose",
       .raster_size = {640, 480},
       .pose = wave,
       .message = custom},
      {.name = "raster (640, 480), continuous subpixel pose",
       .scale = 3,
       .raster_size = {640, 480},
       .pose = continuous_subpixel_pose(),
       .physical = {640, 480}},
      {.name = "raster (32768, 480)",
       .raster_size = {32768, 480},
       .pose = continuous_subpixel_pose(),
       .message = custom},
      {.name = "jitter (NaN, 0)", .jitter = {nan, 0}, .message = "Invalid model raster jitter"},
      {.name = "jitter (0, inf)",
       .jitter = {0, std::numeric_limits<float>::infinity()},
       .message = "Invalid model raster jitter"},
      {.name = "jitter on a native pose is checked later",
       .jitter = {0.5F, 0},
       .physical = {256, 224}},
  };
}

TEST(ModelDrawChecks, CallsAreCheckedBeforeAnythingIsPacked) {
  // Declared outside the loop because the requests hold plain pointers to them; the rows vary only
  // whether those pointers are null.
  const GpuRasterOutput background;
  const RenderPose previous;
  for (const DrawCheckCase& c : draw_check_cases()) {
    SCOPED_TRACE(c.name);
    GpuModelRequest draw;
    draw.device = c.device ? kCheckDevice : nullptr;
    draw.command_buffer = c.commands ? kCheckCommands : nullptr;
    draw.width = c.width;
    draw.height = c.height;
    draw.settings.scale = c.scale;
    draw.previous_pose = c.previous ? &previous : nullptr;
    draw.background = c.background ? &background : nullptr;
    draw.raster_size = c.raster_size;
    draw.pose = c.pose;
    draw.jitter = c.jitter;
    if (!c.message.empty()) {
      EXPECT_THAT([&] { check_model_draw(draw); },
                  ThrowsMessage<std::runtime_error>(StrEq(c.message)));
      continue;
    }
    const ModelDrawFrame frame = check_model_draw(draw);
    EXPECT_EQ(frame.width, c.physical[0]);
    EXPECT_EQ(frame.height, c.physical[1]);
    // The ratio is physical over requested width, not the scale: the 640 x 480 row has scale 3 but
    // a ratio of 640 / 256 = 2.5. Without the cast, integer division would give 2.
    EXPECT_EQ(frame.ratio[0], static_cast<double>(c.physical[0]) / c.width);
    // No row asks for motion planes directly; a previous pose alone must turn them on.
    EXPECT_EQ(frame.motion_planes, c.previous);
  }
}

TEST(ModelDrawChecks, JitterMovesTheVanishingPointOfContinuousSubpixelPosesOnly) {
  RenderSettings settings;
  settings.scale = 2;
  RenderPose pose = continuous_subpixel_pose();
  pose.vanish = {128, 112};
  // Jitter is in physical pixels and is divided by the ratio of its axis: 0.5 / 2 = 0.25 and -1 /
  // 4 = -0.25. The unequal ratios would expose swapped axes, or the scale of 2 used in place of
  // the ratio.
  apply_model_jitter(pose, settings, {0.5F, -1.0F}, {2.0, 4.0});
  EXPECT_EQ(pose.vanish[0], 128.25);
  EXPECT_EQ(pose.vanish[1], 111.75);

  RenderPose native;
  native.matrix = true;
  native.vanish = {128, 112};
  apply_model_jitter(native, RenderSettings{}, {0, 0}, {1.0, 1.0});  // no jitter: nothing to do
  EXPECT_EQ(native.vanish[0], 128);
  // The call check accepts a finite jitter on such a pose, so this later step has to refuse it;
  // one non-zero axis is enough.
  EXPECT_THAT(
      [&] {
        apply_model_jitter(native, RenderSettings{}, {0.5F, 0}, {1.0, 1.0});
      },
      ThrowsMessage<std::runtime_error>(
          StrEq("Model jitter requires continuous subpixel projection")));
}

}  // namespace
}  // namespace zorvane::render
