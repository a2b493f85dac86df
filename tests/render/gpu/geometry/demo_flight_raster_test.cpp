// The raster commands of a demo flight frame recorded at render scale 4 while the landed software
// renderers draw it (layers, models, dust, HUD), drawn by the GPU rasteriser with CPU bins and
// with GPU-built bins, against the CPU replay. Tolerance: none.
#include <gtest/gtest.h>

#include "tests/render/gpu/geometry/demo_frames.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

class DemoFlightRaster : public zorvane::testing::GpuDeviceTest {};

void expect_read_back_equal(const RasterCommands& list, const char* name) {
  const testing::Picture expected = testing::replayed(list, 4);
  const testing::Picture cpu_bins = testing::rendered(testing::command_raster(), list, 4, true);
  EXPECT_EQ(testing::picture_difference(expected, cpu_bins, true), "") << name << ", CPU bins";
  zorvane::testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_GPU_BINS", "1");
  const testing::Picture gpu_bins = testing::rendered(testing::command_raster(), list, 4, true);
  EXPECT_EQ(testing::picture_difference(expected, gpu_bins, true), "") << name << ", GPU bins";
}

TEST_F(DemoFlightRaster, TheRecordedFrameAtScaleFourReadsBackEqual) {
  const testing::DemoFrameCapture frame =
      testing::capture_demo_frame(testing::DemoScreen::kFlight, 4, false);
  ASSERT_EQ(frame.commands.width, 1024u);
  ASSERT_EQ(frame.commands.height, 896u);
  // The canvas takes the frame's layers as layer copies; the scene layer holds the models and
  // the dust, drawn as spans, sprites and points.
  ASSERT_FALSE(frame.commands.commands.empty());
  ASSERT_GT(frame.scene_commands.commands.size(), 100u) << "the scene recorded little";
  expect_read_back_equal(frame.commands, "canvas");
  expect_read_back_equal(frame.scene_commands, "scene layer");
}

}  // namespace
}  // namespace zorvane::render
