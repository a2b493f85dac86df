// The demo's first level with the options that show the ray-traced scenery, as a user who chose
// the software renderer in OPTIONS plays it: SOFTWARE SHADOWS darken the ground under the ship
// while it flies low, and REFLECTIVE SURFACES show on the models.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/pregame_settings.h"
#include "program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

// A second into the level the ship is on the low half of its path.
constexpr const char* kFlightFrames = "60";

std::vector<uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first level on the software renderer, saved as the user's choice.
ProgramRun software_flight(const fs::path& scratch) {
  ProgramRun program(scratch);
  app::PregameSettings settings;
  settings.renderer_mode = 1;
  fs::create_directories(program.data_directory());
  EXPECT_TRUE(app::save_pregame_settings(program.data_directory() / "pregame.cfg", settings));
  program.set("ZORVANE_TEST_FRAMES", kFlightFrames)
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1");
  return program;
}

TEST(ProgramScenery, SoftwareShadowsFallUnderTheShipFlyingLow) {
  const TempFolder scratch;
  const fs::path mask = scratch.path() / "mask.bmp";
  ProgramRun program = software_flight(scratch.path());
  program.set("ZORVANE_TEST_SOFTWARE_SHADOWS", "1")
      .set("ZORVANE_TRACE_GPU", "1")
      .set("ZORVANE_TEST_SHADOW_MASK", mask.string());
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_THAT(result.errors, HasSubstr("shadow-backend: CPU shadows (software renderer)\n"));
  // The last frame's shadowed texels, by what they fall on.
  std::smatch receivers;
  ASSERT_TRUE(std::regex_search(result.errors, receivers,
                                std::regex("shadow-receivers: ground=([0-9]+) model=([0-9]+)")))
      << result.errors;
  EXPECT_GT(std::stoul(receivers[1].str()), 0u) << "the ship's shadow on the ground";
  // The mask as a grey picture: some of it shadowed.
  const std::vector<uint8_t> picture = bytes_of(mask);
  ASSERT_GT(picture.size(), 54u);
  const uint32_t pixels = picture[10] | picture[11] << 8 | picture[12] << 16 | picture[13] << 24;
  ASSERT_LT(pixels, picture.size());
  EXPECT_TRUE(std::any_of(picture.begin() + pixels, picture.end(),
                          [](uint8_t texel) { return texel != 0; }));
}

TEST(ProgramScenery, ReflectiveSurfacesShowOnTheModels) {
  std::vector<uint8_t> frames[2];
  for (const int reflective : {0, 2}) {
    SCOPED_TRACE(reflective);
    const TempFolder scratch;
    const fs::path capture = scratch.path() / "final.bmp";
    ProgramRun program = software_flight(scratch.path());
    program.set("ZORVANE_TEST_REFLECTIVE_SURFACES", std::to_string(reflective))
        .set("ZORVANE_TRACE_GPU", "1")
        .set("ZORVANE_CAPTURE_PATH", capture.string());
    const ProgramResult result = program.run({});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    if (reflective != 0) {
      EXPECT_THAT(result.errors, HasSubstr("reflection-scene: CPU single bounce, quality=2 "));
    }
    frames[reflective == 0 ? 0 : 1] = bytes_of(capture);
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  ASSERT_GT(frames[0].size(), 54u);
  EXPECT_NE(frames[0], frames[1]) << "the models show what they reflect";
}

}  // namespace
}  // namespace zorvane::testing
