// Save-state slots in whole runs of the program: a slot loaded again, at once or by another
// process, goes on frame for frame as the run that was never interrupted.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

// Frames as BMP bytes, the first captured first.
using SlotRunFrames = std::vector<std::vector<char>>;

// The `count` frames from `first` on of a hidden unpaced flight over the first level, presented
// at `fps` frames per second with the state actions `actions` (1 saves, 2 loads) on the slots of
// `states` (by default a folder of the run's own).
SlotRunFrames slot_run_frames(const std::string& fps, const std::string& actions, uint64_t first,
                              uint64_t count, const fs::path& states = {}) {
  const TempFolder scratch;
  const fs::path captures = scratch.path() / "frames";
  fs::create_directories(captures);
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", std::to_string(first + count))
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_PRESENTATION_FPS", fps)
      .set("ZORVANE_TEST_STATE_DIRECTORY",
           (states.empty() ? scratch.path() / "states" : states).string())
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
    frames.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_FALSE(frames.back().empty()) << "no capture of frame " << frame;
  }
  return frames;
}

// The places (0 for the first captured frame) where `loaded` differs from `original`.
std::vector<size_t> differing_frames(const SlotRunFrames& original, const SlotRunFrames& loaded) {
  std::vector<size_t> differ;
  for (size_t at = 0; at < original.size(); ++at) {
    if (at >= loaded.size() || loaded[at] != original[at]) differ.push_back(at);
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
// load between two ticks (frame 31 here) draws the same blend as the original run, whether the
// slot is loaded at once or by another process early in its own flight.
TEST(ProgramSlots, ALoadedSlotsFirstFramesAt60FpsAreTheOriginals) {
  const TempFolder states;
  const SlotRunFrames original = slot_run_frames("60", "31:1", 31, 8, states.path());
  EXPECT_THAT(differing_frames(original, slot_run_frames("60", "31:1,31:2", 31, 8)),
              ::testing::IsEmpty());
  EXPECT_THAT(differing_frames(original, slot_run_frames("60", "5:2", 5, 8, states.path())),
              ::testing::IsEmpty());
}

}  // namespace
}  // namespace zorvane::testing
