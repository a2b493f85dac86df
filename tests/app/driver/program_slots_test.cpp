// Save-state slots in whole runs of the program: a slot saved and at once loaded again goes on
// frame for frame as the run that was never interrupted.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

using SlotRunFrames = std::map<uint64_t, std::vector<char>>;

// The frames from `first` on of a hidden unpaced flight over the first level, presented at
// `fps` frames per second with the state actions `actions` (1 saves, 2 loads), as BMP bytes by
// frame number.
SlotRunFrames slot_run_frames(const std::string& fps, const std::string& actions, uint64_t first,
                              uint64_t count) {
  const TempFolder scratch;
  const fs::path captures = scratch.path() / "frames";
  fs::create_directories(captures);
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", std::to_string(first + count))
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_PRESENTATION_FPS", fps)
      .set("ZORVANE_TEST_STATE_DIRECTORY", (scratch.path() / "states").string())
      .set("ZORVANE_TEST_STATE_ACTIONS", actions)
      .set("ZORVANE_CAPTURE_DIR", captures.string())
      .set("ZORVANE_CAPTURE_START", std::to_string(first));
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  SlotRunFrames frames;
  for (uint64_t frame = first; frame < first + count; ++frame) {
    char name[16];
    std::snprintf(name, sizeof name, "%06llu.bmp", static_cast<unsigned long long>(frame));
    std::ifstream in(captures / name, std::ios::binary);
    frames[frame].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_FALSE(frames[frame].empty()) << "no capture of frame " << frame;
  }
  return frames;
}

// The frames of `loaded` that differ from those of `original`.
std::vector<uint64_t> differing_frames(const SlotRunFrames& original, const SlotRunFrames& loaded) {
  std::vector<uint64_t> differ;
  for (const auto& [frame, bytes] : original) {
    const auto other = loaded.find(frame);
    if (other == loaded.end() || other->second != bytes) differ.push_back(frame);
  }
  return differ;
}

// At 120 frames per second a logic step takes two frames. Frame 31 is saved halfway through
// one; the loaded run must meet its ticks on the same frames as the original.
TEST(ProgramSlots, ASlotSavedMidStepAt120FpsGoesOnAsTheUninterruptedRun) {
  const SlotRunFrames original = slot_run_frames("120", "31:1", 31, 40);
  const SlotRunFrames loaded = slot_run_frames("120", "31:1,31:2", 31, 40);
  EXPECT_THAT(differing_frames(original, loaded), ::testing::IsEmpty());
}

// At 60 frames per second the flight ticks every fourth frame, and the frames between two ticks
// blend the previous tick into the current one: the slot keeps both ticks' presentation, so a
// load between two ticks draws the same blend as the original run.
TEST(ProgramSlots, ALoadedSlotsFirstFramesAt60FpsAreTheOriginals) {
  const SlotRunFrames original = slot_run_frames("60", "31:1", 31, 8);
  const SlotRunFrames loaded = slot_run_frames("60", "31:1,31:2", 31, 8);
  EXPECT_THAT(differing_frames(original, loaded), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zorvane::testing
