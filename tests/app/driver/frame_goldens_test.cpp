// The indexed frame of a test run of the demo, captured at the run's end and compared with a
// small golden picture kept beside this test: the title screen, a flight frame on a wide
// canvas, a flight frame with a radio call and the meters, and the results screen of each
// edition. After an intended change of the pictures, regenerate
// them with
//
//   ZORVANE_UPDATE_GOLDENS=1 build/test/tests/app/driver/zorvane_tests_app_driver
//       --gtest_filter='FrameGoldens.*'
//
// which writes tests/app/driver/goldens/*.png in the source tree; look at them before committing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <lodepng.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::TempFolder;

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // top row first
};

uint32_t little32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// The 24-bit bottom-up bitmaps the captures write.
RgbImage read_bmp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  RgbImage image;
  if (bytes.size() < 54) return image;
  const uint32_t offset = little32(bytes, 10);
  image.width = little32(bytes, 18);
  image.height = little32(bytes, 22);
  const size_t stride = (image.width * 3 + 3) & ~size_t{3};
  if (bytes.size() < offset + stride * image.height) return {};
  for (uint32_t y = 0; y < image.height; ++y) {
    const size_t row = offset + (image.height - 1 - y) * stride;
    for (uint32_t x = 0; x < image.width; ++x) {
      const size_t at = row + x * 3;
      image.rgb.insert(image.rgb.end(), {bytes[at + 2], bytes[at + 1], bytes[at]});
    }
  }
  return image;
}

void expect_golden(const std::string& name, const RgbImage& capture) {
  ASSERT_GT(capture.width, 0u) << "no capture";
  const fs::path golden = fs::path(ZORVANE_GOLDEN_DIR) / (name + ".png");
  if (std::getenv("ZORVANE_UPDATE_GOLDENS") != nullptr) {
    ASSERT_EQ(
        lodepng::encode(golden.string(), capture.rgb, capture.width, capture.height, LCT_RGB, 8),
        0u);
    GTEST_SKIP() << "wrote " << golden;
  }
  std::vector<uint8_t> expected;
  unsigned width = 0;
  unsigned height = 0;
  ASSERT_EQ(lodepng::decode(expected, width, height, golden.string(), LCT_RGB, 8), 0u)
      << "cannot read " << golden << " (regenerate with ZORVANE_UPDATE_GOLDENS=1)";
  ASSERT_EQ(width, capture.width);
  ASSERT_EQ(height, capture.height);
  for (size_t i = 0; i < expected.size(); i += 3) {
    if (expected[i] == capture.rgb[i] && expected[i + 1] == capture.rgb[i + 1] &&
        expected[i + 2] == capture.rgb[i + 2]) {
      continue;
    }
    const size_t pixel = i / 3;
    FAIL() << name << ": first difference at (" << pixel % width << ", " << pixel / width
           << "): golden " << int{expected[i]} << "," << int{expected[i + 1]} << ","
           << int{expected[i + 2]} << " captured " << int{capture.rgb[i]} << ","
           << int{capture.rgb[i + 1]} << "," << int{capture.rgb[i + 2]};
  }
}

RgbImage indexed_capture(const std::string& map, const std::string& frames,
                         const std::string& display_mode,
                         std::initializer_list<std::pair<const char*, const char*>> more = {}) {
  const TempFolder scratch;
  const fs::path indexed = scratch.path() / "indexed.bmp";
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", frames)
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", map)
      .set("ZORVANE_TEST_DISPLAY_MODE", display_mode)
      .set("ZORVANE_CAPTURE_INDEXED_PATH", indexed.string());
  for (const auto& [name, value] : more) program.set(name, value);
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return read_bmp(indexed);
}

TEST(FrameGoldens, TitleScreen) {
  expect_golden("title", indexed_capture("TITLEMAP", "40", "4_3"));
}

TEST(FrameGoldens, FlightOnAWideCanvas) {
  const RgbImage capture = indexed_capture("LEVEL1_1", "60", "16_9");
  EXPECT_GT(capture.width, 256u);
  expect_golden("flight_16_9", capture);
}

// Drones and the player's ship drawn into the scene layer and laid over the background, with a
// wingman's radio call: face, text and gauge.
TEST(FrameGoldens, FlightWithModelsAndADialogue) {
  expect_golden("flight_dialogue", indexed_capture("LEVEL1_1", "200", "4_3"));
}

// The first level's exit: the results panel with its texts, completion bar, figures and the
// three wingmen's faces, names and gauges.
TEST(FrameGoldens, RetailStageResults) {
  expect_golden("results_retail", indexed_capture("LEVEL1_1", "40", "4_3",
                                                  {{"ZORVANE_TEST_MAP_JUMP", "LEVEL1_1_EXIT"}}));
}

// The enhanced edition's results show the wingmen's faces at the cartridge's name plates.
TEST(FrameGoldens, EnhancedStageResults) {
  expect_golden("results_ov", indexed_capture("LEVEL1_1", "40", "4_3",
                                              {{"ZORVANE_TEST_MAP_JUMP", "LEVEL1_1_EXIT"},
                                               {"ZORVANE_TEST_EXPERIENCE", "OV"}}));
}

}  // namespace
}  // namespace zorvane::app
