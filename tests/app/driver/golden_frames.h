// The indexed frames of the demo's test runs that small golden pictures keep beside the driver's
// tests: reading a run's 24-bit captures, comparing them with a golden picture, and the scenarios
// the goldens were taken from. The software road's suite and the GPU renderer's suite share them,
// so the same pictures stand for both roads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/driver/program_run.h"

namespace zorvane::testing {

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // top row first
};

// The 24-bit bottom-up bitmaps the captures write; an empty image when there is none.
RgbImage read_bmp(const std::filesystem::path& path);

// Compares `capture` with `<golden_dir>/<name>.png` (gtest failures name the first differing
// pixel); with ZORVANE_UPDATE_GOLDENS set it writes the golden instead and skips.
void expect_golden(const std::filesystem::path& golden_dir, const std::string& name,
                   const RgbImage& capture);

// Two captures of the same frame are the same picture: of one size, every channel within
// `tolerance` (gtest failures give the count of differing pixels and the first one).
void expect_same_picture(const RgbImage& expected, const RgbImage& actual, int tolerance = 0);

// A test run of the demo: the map it starts in, its frame count, the display mode and further
// switches.
struct GoldenScenario {
  std::string golden;  // the golden picture's name
  std::string map;
  std::string frames;
  std::string display_mode;
  std::vector<std::pair<std::string, std::string>> more{};
};

// The title screen, a flight frame on a wide canvas, a flight frame with a radio call and the
// meters, and the results screen of each edition.
const std::vector<GoldenScenario>& golden_scenarios();

// Sets `program` up to play `scenario`: its map, frame count, display mode and further switches.
void play_scenario(ProgramRun& program, const GoldenScenario& scenario);

}  // namespace zorvane::testing
