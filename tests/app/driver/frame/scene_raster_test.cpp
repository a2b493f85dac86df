// The raster decision of a flight frame whose scene is not recorded (the geometry switched off)
// or is: the window keeps the commands, the run's rasteriser draws and reads them back, or a
// failing rasteriser has them replayed on the CPU and keeps the run on the software road. Every
// road gives the software road's frame, and "native-raster: " is written on the first frame and
// at each change only.
#include "app/driver/frame/scene_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "render/software/raster_replay.h"
#include "tests/app/driver/frame/recorded_frame_kit.h"
#include "tests/support/demo_game.h"

namespace zorvane::app {
namespace {

using testing::DemoGame;
using testing::DemoSoundPorts;

constexpr uint8_t kRasterLevel = 11;  // LEVEL1_1 in the level select

// Stands for the run's GPU rasteriser: draws by the CPU replay, or fails as a lost device does.
class FakeRasteriser final : public SceneRasteriser {
 public:
  explicit FakeRasteriser(bool fails) : fails_(fails) {}
  bool render(const render::RasterCommands& commands, render::Framebuffer& target,
              render::SurfaceBuffer* surfaces) override {
    ++draws;
    if (fails_) return false;
    render::replay_raster_commands(commands, target, surfaces, true);
    return true;
  }
  std::string status() const override { return fails_ && draws > 0 ? "device lost" : ""; }

  int draws = 0;

 private:
  bool fails_;
};

std::vector<std::string> raster_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> raster;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(raster),
               [](const std::string& line) { return line.starts_with("native-raster: "); });
  return raster;
}

class SceneRasterTest : public ::testing::Test {
 protected:
  SceneRasterTest()
      : demo_(testing::demo_edition(false)), run_(demo_, DemoSoundPorts::kConsoleEcho) {
    run_.launch_level(kRasterLevel, 100);
    for (int i = 0; i < 60; ++i) run_.tick(0);
    run_.game.renderer_mode = simulation::RendererMode::kGpu;
    FakeGpuRoad software = software_road();
    software_frames_.emplace(demo_, false);
    EXPECT_TRUE(software_frames_->draw(run_.game, {.tick = 1}, software));
  }

  // Draws `frames` frames with the geometry switched off; the canvas of each must be the
  // software road's.
  void draw_unrecorded(DemoFrames& frames, FakeGpuRoad& road, int count) {
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      const FrameRequest request{.frame_number = static_cast<uint64_t>(i),
                                 .tick = 1,
                                 .gpu_switches = {.disable_geometry = true}};
      ASSERT_TRUE(frames.draw(run_.game, request, road));
      EXPECT_FALSE(frames.preparation.values().gpu.gpu_recording);
      const std::optional<std::string> difference =
          canvas_difference(software_frames_->resources.canvas, frames.resources.canvas);
      if (!frames.composer.scene_resident()) {
        EXPECT_FALSE(difference) << *difference;
      }
    }
  }

  const testing::DemoEdition demo_;
  DemoGame run_;
  std::optional<DemoFrames> software_frames_;
};

TEST_F(SceneRasterTest, TheRunsRasteriserDrawsTheSoftwareRoadsFrame) {
  FakeGpuRoad road = refusing_road();
  FakeRasteriser rasteriser(false);
  DemoFrames frames(demo_, false);
  frames.rasteriser = &rasteriser;
  diagnostics::ScopedCapture capture;
  draw_unrecorded(frames, road, 3);
  EXPECT_EQ(road.resident_calls, 3) << "the window is asked first";
  EXPECT_EQ(rasteriser.draws, 3);
  EXPECT_FALSE(frames.resources.recordings.scene_raster().commands.empty());
  EXPECT_FALSE(frames.resources.recordings.raster_failed());
  EXPECT_EQ(raster_lines(capture.lines()), std::vector<std::string>{"native-raster: "});
}

TEST_F(SceneRasterTest, AFailingRasteriserIsReplayedOnceAndTheRunStaysInSoftware) {
  FakeGpuRoad road = refusing_road();
  FakeRasteriser rasteriser(true);
  DemoFrames frames(demo_, false);
  frames.rasteriser = &rasteriser;
  diagnostics::ScopedCapture capture;
  draw_unrecorded(frames, road, 4);
  EXPECT_TRUE(frames.resources.recordings.raster_failed());
  EXPECT_EQ(rasteriser.draws, 1) << "later frames take the software road";
  EXPECT_FALSE(frames.preparation.values().gpu.gpu_raster);
  // Once when the failure came, not on every frame after it.
  EXPECT_EQ(raster_lines(capture.lines()), std::vector<std::string>{"native-raster: device lost"});
}

TEST_F(SceneRasterTest, TheWindowKeepsTheCommandsResidentWhenItCan) {
  FakeGpuRoad road = refusing_road();
  road.keeps_raster = true;
  FakeRasteriser rasteriser(false);
  DemoFrames frames(demo_, false);
  frames.rasteriser = &rasteriser;
  diagnostics::ScopedCapture capture;
  draw_unrecorded(frames, road, 3);
  EXPECT_TRUE(frames.composer.scene_resident());
  EXPECT_EQ(rasteriser.draws, 0);
  EXPECT_EQ(raster_lines(capture.lines()), std::vector<std::string>{"native-raster: GPU resident"});

  // Neither the indexed capture nor ZORVANE_DISABLE_GPU_EFFECTS lets the window keep them: the
  // rasteriser reads them back.
  for (const GpuRoadSwitches switches :
       {GpuRoadSwitches{.disable_geometry = true, .capture_indexed = true},
        GpuRoadSwitches{.disable_geometry = true, .disable_effects = true}}) {
    DemoFrames read_back(demo_, false);
    read_back.rasteriser = &rasteriser;
    const int asked = road.resident_calls;
    ASSERT_TRUE(read_back.draw(run_.game, {.tick = 1, .gpu_switches = switches}, road));
    EXPECT_FALSE(read_back.composer.scene_resident());
    EXPECT_EQ(road.resident_calls, asked);
    const std::optional<std::string> difference =
        canvas_difference(software_frames_->resources.canvas, read_back.resources.canvas);
    EXPECT_FALSE(difference) << *difference;
  }
}

TEST_F(SceneRasterTest, ARecordedSceneChangesTheLineOnlyWhenTheRoadDoes) {
  FakeGpuRoad road = refusing_road();
  DemoFrames frames(demo_, false);
  diagnostics::ScopedCapture capture;
  for (const bool takes : {false, false, true, true, false}) {
    road.takes = takes;
    ASSERT_TRUE(frames.draw(run_.game, {.tick = 1}, road));
    EXPECT_TRUE(frames.preparation.values().gpu.gpu_recording);
    EXPECT_EQ(frames.composer.scene_resident(), takes);
  }
  EXPECT_EQ(road.resident_calls, 0) << "a recorded scene is submitted whole";
  EXPECT_EQ(raster_lines(capture.lines()),
            (std::vector<std::string>{"native-raster: ", "native-raster: GPU resident",
                                      "native-raster: "}));
}

TEST_F(SceneRasterTest, TheSoftwareRoadWritesNoLine) {
  run_.game.renderer_mode = simulation::RendererMode::kSoftware;
  FakeGpuRoad road = refusing_road();
  DemoFrames frames(demo_, false);
  diagnostics::ScopedCapture capture;
  ASSERT_TRUE(frames.draw(run_.game, {.tick = 1}, road));
  EXPECT_TRUE(raster_lines(capture.lines()).empty());
  EXPECT_EQ(road.resident_calls, 0);
}

}  // namespace
}  // namespace zorvane::app
