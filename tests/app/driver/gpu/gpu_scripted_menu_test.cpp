// A player's road on the GPU renderer: the pad scripted from the pre-game menu into the first
// level, every frame presented by the window's native road, with the captures the software
// renderer gives for the same presses.
#include <algorithm>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/driver/golden_frames.h"
#include "tests/app/driver/gpu_program_runs.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

struct ScriptedRun {
  RgbImage menu;
  RgbImage flight;
  std::string errors;
};

// Up to OPTIONS, into CHEATS, down to the level select, right to LEVEL1_1, back out twice, down
// to START GAME and Start: frame 100 shows the menu, the level runs from frame 125 on.
ScriptedRun scripted_menu_run(const char* renderer) {
  const TempFolder scratch;
  const fs::path captures = scratch.path() / "captures";
  ProgramRun program = software_device_run(scratch.path(), renderer);
  program.set("ZORVANE_TRACE_GPU", "1")
      .set("ZORVANE_TEST_CLEAR", "1")
      .set("ZORVANE_TEST_FRAMES", "161")
      .set("ZORVANE_TEST_PRESSES",
           "10:0x0800,20:0x0800,30:0x0800,40:0x0080,50:0x0080,60:0x0400,70:0x0100,80:0x8000,"
           "90:0x8000,100:0x0400,110:0x1000")
      .set("ZORVANE_CAPTURE_DIR", captures.string())
      .set("ZORVANE_CAPTURE_START", "100")
      .set("ZORVANE_CAPTURE_INTERVAL", "60");
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return {read_bmp(captures / "000100.bmp"), read_bmp(captures / "000160.bmp"), result.errors};
}

struct DifferingBox {
  uint32_t count = 0;
  uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
};

DifferingBox differing_pixels(const RgbImage& a, const RgbImage& b) {
  DifferingBox box;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
      if (std::equal(a.rgb.begin() + at, a.rgb.begin() + at + 3, b.rgb.begin() + at)) continue;
      ++box.count;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST(GpuScriptedMenu, TheMenuIntoTheFirstLevelIsPresentedNativelyAsTheSoftwareRendererPresentsIt) {
  const ScriptedRun software = scripted_menu_run("SOFTWARE");
  const ScriptedRun gpu = scripted_menu_run("GPU");
  ASSERT_EQ(gpu.menu.width, 256u);
  ASSERT_EQ(gpu.menu.height, 224u);
  EXPECT_NE(gpu.errors.find("clear-frame 100 flow=0 "), std::string::npos) << gpu.errors;
  EXPECT_NE(gpu.errors.find("clear-frame 160 flow=9 "), std::string::npos) << gpu.errors;
  EXPECT_NE(gpu.errors.find("native-raster: GPU resident"), std::string::npos) << gpu.errors;

  // The menu names the renderer it runs on: that value, one text row in the right half, is the
  // only difference.
  ASSERT_EQ(software.menu.width, gpu.menu.width);
  ASSERT_EQ(software.menu.height, gpu.menu.height);
  const DifferingBox menu = differing_pixels(software.menu, gpu.menu);
  EXPECT_GT(menu.count, 0u);
  EXPECT_LE(menu.bottom - menu.top, 7u) << "rows " << menu.top << "-" << menu.bottom;
  EXPECT_GE(menu.left, 128u);

  expect_same_picture(software.flight, gpu.flight);
  EXPECT_NE(gpu.flight.rgb, gpu.menu.rgb);
}

}  // namespace
}  // namespace zorvane::testing
