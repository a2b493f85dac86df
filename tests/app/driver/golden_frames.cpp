/*
 * Turns the bitmap a test run captured into RGB pixels and compares it with a stored golden
 * picture or with another capture. A scenario from the list is first applied to a program as
 * switches; the caller then runs it, reads the capture and passes the image to a comparison. A
 * failed read is reported as an image of width zero, which both comparisons reject before they
 * touch a pixel. They index three bytes per pixel without padding, the layout the reader produces.
 */
#include "tests/app/driver/golden_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <lodepng.h>

namespace zorvane::testing {
namespace {

// The top byte is widened to unsigned first, because shifting a promoted int of 0x80 or more by 24
// would not fit a signed int. The caller must ensure that four bytes exist at `at`.
uint32_t little32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

RgbImage read_bmp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  RgbImage image;
  // A file that cannot be opened yields no bytes and also ends here. The 54 bytes are the two BMP
  // headers, which cover the fields read next.
  if (bytes.size() < 54) return image;
  const uint32_t offset = little32(bytes, 10);
  image.width = little32(bytes, 18);
  image.height = little32(bytes, 22);
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
  // stride of 16.
  const size_t stride = (image.width * 3 + 3) & ~size_t{3};
  // Returns a new empty image, since `image` already has its size set and would pass for a real
  // capture.
  if (bytes.size() < offset + stride * image.height) return {};
  for (uint32_t y = 0; y < image.height; ++y) {
    // Rows are stored bottom first, so with a height of 192 the top row is read from stored row
    // 191.
    const size_t row = offset + (image.height - 1 - y) * stride;
    for (uint32_t x = 0; x < image.width; ++x) {
      const size_t at = row + x * 3;
      // BMP stores blue, green, red; the order is reversed here.
      image.rgb.insert(image.rgb.end(), {bytes[at + 2], bytes[at + 1], bytes[at]});
    }
  }
  return image;
}

void expect_same_picture(const RgbImage& expected, const RgbImage& actual, int tolerance) {
  // Without this, two failed reads would compare as equal.
  ASSERT_GT(expected.width, 0u);
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  size_t differing = 0;
  size_t first = 0;
  for (size_t i = 0; i < expected.rgb.size(); i += 3) {
    // The tolerance applies to each channel separately: with 2, values 100 and 102 match but 100
    // and 103 do not.
    const bool same = std::equal(
        expected.rgb.begin() + i, expected.rgb.begin() + i + 3, actual.rgb.begin() + i,
        [tolerance](uint8_t a, uint8_t b) { return std::abs(int{a} - int{b}) <= tolerance; });
    // Counts pixels, not channels, and keeps the byte index of the first mismatch only.
    if (!same && differing++ == 0) first = i;
  }
  // `first` is a byte index: at width 256, 2310 is pixel 770, which is (2, 3).
  EXPECT_EQ(differing, 0u) << "first at (" << first / 3 % expected.width << ", "
                           << first / 3 / expected.width << "): " << int{expected.rgb[first]} << ","
                           << int{expected.rgb[first + 1]} << "," << int{expected.rgb[first + 2]}
                           << " and " << int{actual.rgb[first]} << "," << int{actual.rgb[first + 1]}
                           << "," << int{actual.rgb[first + 2]};
}

void expect_golden(const std::filesystem::path& golden_dir, const std::string& name,
                   const RgbImage& capture) {
  // Comes before the update branch, so a run without a capture cannot overwrite a golden.
  ASSERT_GT(capture.width, 0u) << "no capture";
  const std::filesystem::path golden = golden_dir / (name + ".png");
  if (std::getenv("ZORVANE_UPDATE_GOLDENS") != nullptr) {
    ASSERT_EQ(
        lodepng::encode(golden.string(), capture.rgb, capture.width, capture.height, LCT_RGB, 8),
        0u);
    // Skipping keeps a regenerating run from being counted as a passed comparison.
    GTEST_SKIP() << "wrote " << golden;
  }
  std::vector<uint8_t> expected;
  unsigned width = 0;
  unsigned height = 0;
  // Asking for 8-bit RGB makes the decoder convert other PNG colour types, so the loop can rely on
  // three bytes per pixel.
  ASSERT_EQ(lodepng::decode(expected, width, height, golden.string(), LCT_RGB, 8), 0u)
      << "cannot read " << golden << " (regenerate with ZORVANE_UPDATE_GOLDENS=1)";
  ASSERT_EQ(width, capture.width);
  ASSERT_EQ(height, capture.height);
  // Exact comparison with no tolerance; FAIL returns at the first pixel that differs.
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

const std::vector<GoldenScenario>& golden_scenarios() {
  // Built on the first call and kept until the program ends, so callers may hold references to its
  // entries.
  static const std::vector<GoldenScenario> scenarios = {
      {.golden = "title", .map = "TITLEMAP", .frames = "40", .display_mode = "4_3"},
      {.golden = "flight_16_9", .map = "LEVEL1_1", .frames = "60", .display_mode = "16_9"},
      // Drones and the player's ship laid over the background, with a wingman's radio call:
      // face, text and gauge.
      {.golden = "flight_dialogue", .map = "LEVEL1_1", .frames = "200", .display_mode = "4_3"},
      // The first level's exit: the results panel with its texts, completion bar, figures and
      // the three wingmen's faces, names and gauges.
      {.golden = "results_retail",
       .map = "LEVEL1_1",
       .frames = "40",
       .display_mode = "4_3",
       .more = {{"ZORVANE_TEST_MAP_JUMP", "LEVEL1_1_EXIT"}}},
      // The enhanced edition's results show the wingmen's faces at the cartridge's name plates.
      {.golden = "results_ov",
       .map = "LEVEL1_1",
       .frames = "40",
       .display_mode = "4_3",
       .more = {{"ZORVANE_TEST_MAP_JUMP", "LEVEL1_1_EXIT"}, {"ZORVANE_TEST_EXPERIENCE", "OV"}}},
  };
  return scenarios;
}

// Only sets switches; the caller adds its own, such as the capture path, and starts the run
// afterwards.
void play_scenario(ProgramRun& program, const GoldenScenario& scenario) {
  program.set("ZORVANE_TEST_FRAMES", scenario.frames)
      .set("ZORVANE_TEST_MAP", scenario.map)
      .set("ZORVANE_TEST_DISPLAY_MODE", scenario.display_mode);
  for (const auto& [name, value] : scenario.more) program.set(name, value);
}

}  // namespace zorvane::testing
