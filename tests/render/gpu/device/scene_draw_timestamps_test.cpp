// The scene's per-draw timestamps on the software Vulkan device: the first 256 draws of a batch
// are timed (each begin a drop, no backend here), the rest count as oversized, and release
// prints the profile line and every recorder's summary with the reason.
#include "render/gpu/device/scene_draw_timestamps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ::testing::HasSubstr;
using zorvane::testing::GpuDeviceTest;

// Turns draw tracing on for one test.
class DrawTraceSwitch {
 public:
  DrawTraceSwitch() { setenv("ZORVANE_TRACE_SCENE_GPU_DRAWS", "1", 1); }
  ~DrawTraceSwitch() { unsetenv("ZORVANE_TRACE_SCENE_GPU_DRAWS"); }
  DrawTraceSwitch(const DrawTraceSwitch&) = delete;
  DrawTraceSwitch& operator=(const DrawTraceSwitch&) = delete;
};

std::vector<std::string> draw_timestamp_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using SceneDrawTimestampsTest = GpuDeviceTest;

TEST_F(SceneDrawTimestampsTest, ThreeHundredDrawsTimeTheFirst256AndCount44Oversized) {
  DrawTraceSwitch tracing;
  std::ostringstream sink;
  SceneDrawTimestamps timestamps(&sink);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  timestamps.begin_batch(1);
  for (uint32_t ordinal = 0; ordinal < 300; ++ordinal) {
    EXPECT_EQ(timestamps.begin_draw(device(), commands, ordinal, 4, 1), -1);
    timestamps.end_draw(ordinal, commands);
  }
  SDL_CancelGPUCommandBuffer(commands);
  EXPECT_EQ(timestamps.owners(), 256u);
  EXPECT_EQ(timestamps.oversized(), 44u);
  ASSERT_NE(timestamps.recorder(255), nullptr);
  EXPECT_EQ(timestamps.recorder(255)->counts().begun, 1u);
  EXPECT_EQ(timestamps.recorder(255)->counts().dropped, 1u);
  EXPECT_EQ(timestamps.recorder(256), nullptr);

  timestamps.release();
  const std::vector<std::string> lines = draw_timestamp_lines(sink.str());
  ASSERT_EQ(lines.size(), 257u);
  EXPECT_EQ(lines[0], "scene-draw-profile: batches=1 owners=256 oversized=44");
  const std::string driver = SDL_GetGPUDeviceDriver(device());
  EXPECT_EQ(lines[1],
            "scene-draw-gpu-timestamps: samples=0 dropped=1 cancelled=0 errors=0 period-ns=0 "
            "valid-bits=64 boundary=bottom-bottom backend=" +
                driver + " unavailable=Timestamp backend unavailable");
  EXPECT_EQ(timestamps.owners(), 0u);
  EXPECT_EQ(timestamps.batches(), 0u);
}

TEST_F(SceneDrawTimestampsTest, MarksOnAnUntimedSlotAndAReleaseWithoutBatchesOnlyCount) {
  DrawTraceSwitch tracing;
  std::ostringstream sink;
  SceneDrawTimestamps timestamps(&sink);
  timestamps.begin_batch(7);
  const int slot = timestamps.begin_draw(device(), nullptr, 0, 12, 0);
  timestamps.mark(0, slot, nullptr);  // the painter asks on a slot the device could not open
  timestamps.mark(3, 0, nullptr);     // an ordinal never begun
  EXPECT_EQ(timestamps.oversized(), 2u);
  timestamps.cancel();
  timestamps.release();
  EXPECT_THAT(sink.str(), HasSubstr("scene-draw-profile: batches=1 owners=1 oversized=2\n"));

  std::ostringstream quiet;
  { SceneDrawTimestamps unused(&quiet); }
  EXPECT_EQ(quiet.str(), "");
}

TEST(SceneDrawTimestampsOff, WithoutTheSwitchDrawsAreUntimedAndNothingIsPrinted) {
  unsetenv("ZORVANE_TRACE_SCENE_GPU_DRAWS");
  std::ostringstream sink;
  {
    SceneDrawTimestamps timestamps(&sink);
    timestamps.begin_batch(1);
    EXPECT_EQ(timestamps.begin_draw(nullptr, nullptr, 0, 1, 0), -1);
    ASSERT_NE(timestamps.recorder(0), nullptr);
    EXPECT_FALSE(timestamps.recorder(0)->has_state());
  }
  // The profile line names the batch; the silent recorder adds nothing.
  EXPECT_EQ(sink.str(), "scene-draw-profile: batches=1 owners=1 oversized=0\n");
}

}  // namespace
}  // namespace zorvane::render
