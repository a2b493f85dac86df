// The options reach the picture: a test run of the demo's first level with one picture option
// forced on ends on a frame other than a plain run's, the same one each time; a GPU renderer the
// build cannot make becomes Software through the recovery road; and the renderer cycle of a test
// run switches back and forth without harm.
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <semaphore>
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
using ::testing::Not;

namespace fs = std::filesystem;

constexpr const char* kRecoveryLine =
    "renderer-recovery: Software selected; GPU can be retried in OPTIONS\n";

std::vector<char> capture_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string saved_text(const fs::path& path) {
  const std::vector<char> bytes = capture_bytes(path);
  return {bytes.begin(), bytes.end()};
}

struct Forced {
  const char* family;
  const char* variable;  // empty: a plain run
  const char* value;
  // What the capture takes: the window's frame, or the picture as presented with its layers.
  bool presentation = false;
};

// The final picture of 20 frames of the first level with the option forced; the temporal clock
// counts frames so that the time-driven effects repeat exactly.
std::vector<char> final_picture(const Forced& forced, const std::string& run_name) {
  const TempFolder scratch;
  const fs::path picture = scratch.path() / (run_name + ".bmp");
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "20")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_TEMPORAL_FPS", "60")
      .set(forced.presentation ? "ZORVANE_CAPTURE_PRESENTATION_PATH" : "ZORVANE_CAPTURE_PATH",
           picture.string());
  if (*forced.variable != '\0') program.set(forced.variable, forced.value);
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << run_name << ": " << result.errors;
  return capture_bytes(picture);
}

TEST(ProgramOptions, EachEffectFamilyChangesTheFinalFrameTheSameWayEachTime) {
  const Forced families[] = {
      {"style and distortion effects", "ZORVANE_TEST_EFFECT", "17"},
      {"bloom", "ZORVANE_TEST_BLOOM", "3"},
      {"2D filter", "ZORVANE_TEST_2D_FILTER", "3"},
      {"anti-aliasing", "ZORVANE_TEST_ANTI_ALIASING", "3"},
      {"enhanced lighting", "ZORVANE_TEST_RTX_LIGHTING", "3"},
      {"phosphor persistence", "ZORVANE_TEST_PHOSPHOR_PERSISTENCE", "3"},
      {"adaptive exposure", "ZORVANE_TEST_ADAPTIVE_EXPOSURE", "3"},
      {"global enhancements", "ZORVANE_TEST_GLOBAL_ENHANCEMENTS", "0x3CFFF3F"},
      // The model layer is drawn over the frame when it is shown, not into the frame itself.
      {"the model layer", "ZORVANE_TEST_SEPARATED_MODELS", "1", true},
  };
  // The runs are independent programs: a few at a time.
  std::counting_semaphore<3> slots(3);
  const auto picture_async = [&](const Forced& forced, std::string name) {
    return std::async(std::launch::async, [&slots, forced, name] {
      slots.acquire();
      std::vector<char> picture = final_picture(forced, name);
      slots.release();
      return picture;
    });
  };
  auto plain = picture_async({"plain", "", ""}, "plain");
  auto plain_presented = picture_async({"plain", "", "", true}, "plain-presented");
  std::vector<std::future<std::vector<char>>> first;
  std::vector<std::future<std::vector<char>>> second;
  for (const Forced& forced : families) {
    first.push_back(picture_async(forced, std::string(forced.family) + "-1"));
    second.push_back(picture_async(forced, std::string(forced.family) + "-2"));
  }
  const std::vector<char> plain_frame = plain.get();
  const std::vector<char> plain_picture = plain_presented.get();
  ASSERT_FALSE(plain_frame.empty());
  ASSERT_FALSE(plain_picture.empty());
  for (size_t i = 0; i < std::size(families); ++i) {
    SCOPED_TRACE(families[i].family);
    const std::vector<char> once = first[i].get();
    const std::vector<char> again = second[i].get();
    const std::vector<char>& plain_one = families[i].presentation ? plain_picture : plain_frame;
    ASSERT_EQ(once.size(), plain_one.size());
    EXPECT_FALSE(once == plain_one) << "the option changed nothing";
    EXPECT_TRUE(once == again) << "a second run gave other bytes";
  }
}

// The settings file asks for the GPU renderer, which this build cannot make under the offscreen
// driver: the first frame settles on Software, says so once, and the scale follows Software's
// limit of 4 (GPU FAST at factor 10 would draw 2560 x 2240).
TEST(ProgramOptions, AGpuRendererTheBuildCannotMakeBecomesSoftwareThroughTheRecoveryRoad) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  fs::create_directories(program.data_directory());
  const fs::path settings_file = program.data_directory() / "pregame.cfg";
  app::PregameSettings settings;
  settings.renderer_mode = 0;  // GPU
  settings.gpu_renderer = 1;   // GPU FAST
  settings.render_scale = 9;   // factor 10
  ASSERT_TRUE(app::save_pregame_settings(settings_file, settings));
  const std::string written = saved_text(settings_file);
  ASSERT_THAT(written, HasSubstr("RENDERER_MODE 0"));

  const fs::path picture = scratch.path() / "final.bmp";
  program.set("ZORVANE_TEST_FRAMES", "3")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_CAPTURE_PATH", picture.string());
  const ProgramResult test_run = program.run({});
  ASSERT_EQ(test_run.exit_status, 0) << test_run.errors;
  EXPECT_EQ(occurrences(test_run.errors, kRecoveryLine), 1u) << test_run.errors;
  EXPECT_THAT(saved_text(program.data_directory() / "startup.log"),
              HasSubstr("GPU initialization failed: Software selected"));
  // 1024 x 896 at 24 bits, after a 54-byte header.
  EXPECT_EQ(fs::file_size(picture), 54u + 1024u * 896u * 3u);
  // A test run never writes the settings.
  EXPECT_EQ(saved_text(settings_file), written);

  // A user's run writes the Software renderer back, once, and is asked to quit after that.
  program.unset("ZORVANE_TEST_FRAMES");
  const ProgramResult user_run = program.run_until(
      {}, [](std::string_view line) { return line.starts_with("renderer-recovery: "); });
  EXPECT_EQ(user_run.exit_status, 0) << user_run.errors;
  EXPECT_EQ(occurrences(user_run.errors, kRecoveryLine), 1u) << user_run.errors;
  EXPECT_THAT(saved_text(settings_file), HasSubstr("RENDERER_MODE 1"));
}

// Forty frames that ask for the GPU renderer every 8 frames, which falls back to Software here
// each time: no crash, the cycle's and the recovery's lines, and no settings written.
TEST(ProgramOptions, TheRendererCycleSwitchesEveryEightFramesWithoutHarm) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "40")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_RENDERER", "SOFTWARE")
      .set("ZORVANE_TEST_RENDERER_CYCLE", "1");
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  for (const int frame : {8, 16, 24, 32}) {
    EXPECT_THAT(result.errors,
                HasSubstr("renderer-cycle frame=" + std::to_string(frame) + " mode=GPU\n"));
  }
  EXPECT_THAT(result.errors, Not(HasSubstr("renderer-cycle frame=40")));
  // Each GPU request made a renderer, fell back, and was reported.
  EXPECT_EQ(occurrences(result.errors, "SDL GPU unavailable: "), 4u) << result.errors;
  EXPECT_EQ(occurrences(result.errors, kRecoveryLine), 4u);
  EXPECT_EQ(occurrences(result.errors, "renderer-picker: requested=AUTO mode=SOFTWARE"), 5u);
  EXPECT_FALSE(fs::exists(program.data_directory() / "pregame.cfg"));
}

}  // namespace
}  // namespace zorvane::testing
