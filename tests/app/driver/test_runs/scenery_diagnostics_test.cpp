// The scenery stage's test-run diagnostics: the final frame of a run, the receiver count of the
// shadowed pixels, the grey mask picture and the terrain line, each checked on small inputs.
#include "app/driver/scenery/scenery_diagnostics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "app/driver/run_switches.h"
#include "app/driver/test_runs/scripted_run_hooks.h"
#include "render/shadows/scene.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;

TEST(SceneryDiagnostics, TheFinalFrameIsTheRunsLast) {
  // Frames count from 0, so a limit of 10 ends with frame 9. A limit of 0 stands for no limit and
  // has no final frame; limit - 1 would wrap around there, as the type is unsigned.
  const struct {
    const char* name;
    bool test_run;
    uint64_t limit;
    uint64_t frame;
    bool final;
  } cases[] = {
      {"last of ten", true, 10, 9, true},
      {"one before", true, 10, 8, false},
      {"the limit itself is never drawn", true, 10, 10, false},
      {"only frame", true, 1, 0, true},
      {"a run without a limit", true, 0, 0, false},
      {"not a test run", false, 10, 9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SceneryDiagnostics diagnostics;
    diagnostics.test_run = c.test_run;
    diagnostics.frame_limit = c.limit;
    EXPECT_EQ(diagnostics.final_frame(c.frame), c.final);
  }
}

// The test switches count only in test runs; the switches that turn GPU shadow back ends off
// count in every run.
TEST(SceneryDiagnostics, TheSwitchesCountOnlyInTestRuns) {
  // Stands in for the environment. Only ZORVANE_TEST_FRAMES depends on the argument, and its
  // presence is what makes the run a test run; the other switches answer the same both times, so
  // any difference in the result comes from that one variable.
  const auto read = [](bool frames) {
    return scenery_diagnostics(read_test_run_settings([frames](const char* name) -> const char* {
      // Copied to a std::string so that == compares the text; on two char pointers it would
      // compare addresses.
      const std::string variable = name;
      if (variable == "ZORVANE_TEST_FRAMES") return frames ? "12" : nullptr;
      if (variable == "ZORVANE_TEST_SHADOW_MASK") return "/tmp/mask.bmp";
      if (variable == "ZORVANE_TEST_FORCE_PORTABLE_SHADOWS") return "1";
      if (variable == "ZORVANE_TEST_STEREO_SHADOW_DOWNLOAD") return "1";
      if (variable == "ZORVANE_DISABLE_DXR") return "1";
      if (variable == "ZORVANE_DISABLE_PORTABLE_SHADOWS") return "1";
      return nullptr;
    }));
  };
  const SceneryDiagnostics run = read(true);
  // The text "12" has become the frame limit, which makes frame 11 the last.
  EXPECT_TRUE(run.final_frame(11));
  EXPECT_EQ(run.shadow_mask, fs::path("/tmp/mask.bmp"));
  EXPECT_TRUE(run.force_portable_shadows);
  EXPECT_TRUE(run.stereo_shadow_download);
  // The mask variable still has a value here, but it is ignored outside a test run.
  EXPECT_EQ(read(false).shadow_mask, std::nullopt);
  EXPECT_FALSE(read(false).force_portable_shadows);
  EXPECT_FALSE(read(false).stereo_shadow_download);
  for (const bool frames : {true, false}) {
    SCOPED_TRACE(frames);
    EXPECT_TRUE(read(frames).disable_dxr);
    EXPECT_TRUE(read(frames).disable_portable_shadows);
  }
  const SceneryDiagnostics plain = scenery_diagnostics(
      read_test_run_settings([](const char* /*name*/) -> const char* { return nullptr; }));
  EXPECT_FALSE(plain.disable_dxr);
  EXPECT_FALSE(plain.disable_portable_shadows);
}

TEST(SceneryDiagnostics, LinesAsTheRunPrintsThem) {
  EXPECT_EQ(shadow_receivers_line({.ground = 1234, .model = 56}),
            "shadow-receivers: ground=1234 model=56");
  EXPECT_EQ(enhanced_terrain_line({.material = 3, .patches = 41, .submissions = 41}),
            "enhanced-terrain: material=3 patches=41 submissions=41 actual triangle geometry");
}

TEST(SceneryDiagnostics, ReferenceMasksAndTheirLines) {
  // The reference sets the total, whatever the other mask's length. Differences are absolute, so 0
  // to 10 and 160 to 150 both give 10. In the short case the missing texels are 160, 80 and 0: all
  // three count as differing, even the one whose reference is 0, and the largest delta is 160.
  const std::vector<uint8_t> reference = {0, 160, 160, 80, 0};
  const struct {
    const char* name;
    std::vector<uint8_t> other;
    MaskComparison expected;
  } cases[] = {
      {"equal", {0, 160, 160, 80, 0}, {.differing = 0, .total = 5, .max_delta = 0}},
      {"lighter and darker", {10, 160, 150, 80, 0}, {.differing = 2, .total = 5, .max_delta = 10}},
      {"short: the missing texels differ",
       {0, 160},
       {.differing = 3, .total = 5, .max_delta = 160}},
      {"longer: only the reference's texels count",
       {0, 160, 160, 80, 0, 9},
       {.differing = 0, .total = 5, .max_delta = 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MaskComparison found = compare_shadow_masks(reference, c.other);
    EXPECT_EQ(found.differing, c.expected.differing);
    EXPECT_EQ(found.total, c.expected.total);
    EXPECT_EQ(found.max_delta, c.expected.max_delta);
  }
  const MaskComparison c{.differing = 2, .total = 5, .max_delta = 10};
  // This form has a fixed label and adds the light direction; the form below takes its label from
  // the caller and leaves the light out.
  EXPECT_EQ(shadow_reference_line(c, {-0.5, -1, 0.25}),
            "shadow-reference: differing=2/5 max_delta=10 light=-0.5,-1,0.25");
  EXPECT_EQ(shadow_reference_line("shadow-float-upload-reference", c),
            "shadow-float-upload-reference: differing=2/5 max_delta=10");
}

// An 8 x 8 ray image looking along +z; a caster square covers its left half 100 units ahead.
TEST(SceneryDiagnostics, ShadowedPixelsOnModelsAndOnTheGround) {
  render::shadows::Scene scene;
  scene.reset_for_frame(false);
  // The two triangles share the edge from (0, -1000) to (-1000, 1000) and together fill x from
  // -1000 to 0 at depth 100. They are added after the reset and before the build, and the scene is
  // queried only after that.
  scene.add({.a = {-1000, -1000, 100}, .b = {0, -1000, 100}, .c = {-1000, 1000, 100}});
  scene.add({.a = {0, -1000, 100}, .b = {0, 1000, 100}, .c = {-1000, 1000, 100}});
  scene.build();
  // With focal length 8 and centre 4, a column's ray reaches x of about (column - 4) / 8 * 100 at
  // the caster's depth: columns 1 and 3 land left of 0, on the caster, while 6 and 7 pass to its
  // right.
  const render::shadows::Camera camera{
      .width = 8, .height = 8, .focal_x = 8, .center_x = 4, .center_y = 4};
  std::vector<uint8_t> mask(64, 0);
  mask[2 * 8 + 1] = 160;  // left half: under the caster
  mask[5 * 8 + 3] = 80;
  mask[2 * 8 + 6] = 160;  // right half: the ground
  // The faintest possible value still counts as shadowed; only 0 is left out.
  mask[7 * 8 + 7] = 1;
  const ShadowReceivers receivers = classify_shadow_receivers(scene, camera, mask);
  EXPECT_EQ(receivers.model, 2u);
  EXPECT_EQ(receivers.ground, 2u);

  // Nothing shadowed: nothing counted.
  const ShadowReceivers none = classify_shadow_receivers(scene, camera, std::vector<uint8_t>(64));
  EXPECT_EQ(none.model + none.ground, 0u);
}

// Binary mode and stream-buffer iterators keep each byte as stored, with no newline conversion or
// skipped whitespace. A file that cannot be opened yields an empty vector, which the size check in
// the test catches.
std::vector<uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a little-endian word; the caller must make sure that at + 3 is inside the vector. The top
// byte is widened to unsigned first, since shifting a value of 128 or more by 24 would not fit in
// a signed int.
uint32_t word32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

TEST(SceneryDiagnostics, TheMaskIsWrittenAsAGreyPicture) {
  const testing::TempFolder folder;
  const fs::path path = folder.path() / "mask.bmp";
  std::vector<uint8_t> mask(4 * 3, 0);
  // Opposite corners get different greys, so a picture flipped in either direction would be
  // noticed.
  mask[0] = 160;         // top-left
  mask[4 * 2 + 3] = 80;  // bottom-right
  write_shadow_mask(mask, 4, 3, path);
  const std::vector<uint8_t> bytes = file_bytes(path);
  // 54 bytes of BMP headers and three rows of 12 bytes. This has to be an ASSERT, because the
  // reads below index the vector without checking. Four pixels of three bytes already fill a
  // multiple of four, so the rows need no padding.
  ASSERT_GE(bytes.size(), 54u + 3 * 12);
  EXPECT_EQ(word32(bytes, 18), 4u);
  EXPECT_EQ(word32(bytes, 22), 3u);
  // The header words used are the width at byte 18, the height at 22 and, at 10, the offset where
  // the pixel data starts.
  const uint32_t pixels = word32(bytes, 10);
  // Rows are stored bottom-up, three bytes a pixel, twelve bytes a row.
  const auto pixel = [&](uint32_t x, uint32_t y) {
    // Row 0 is the last one stored: pixel (0, 0) is found 24 bytes into the data, and pixel (3, 2)
    // at byte 9.
    const size_t at = pixels + size_t{2 - y} * 12 + 3 * x;
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(at),
                                bytes.begin() + static_cast<ptrdiff_t>(at + 3));
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<uint8_t>{160, 160, 160}));
  EXPECT_EQ(pixel(3, 2), (std::vector<uint8_t>{80, 80, 80}));
  EXPECT_EQ(pixel(1, 1), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(SceneryDiagnostics, AnUnwritableMaskPathThrows) {
  const testing::TempFolder folder;
  // A plain file takes the place of the parent folder, so the mask's path cannot be created
  // whatever rights the test runs with.
  const fs::path file = folder.write("plain", std::vector<uint8_t>{1});
  EXPECT_ANY_THROW(write_shadow_mask(std::vector<uint8_t>(4), 2, 2, file / "mask.bmp"));
}

}  // namespace
}  // namespace zorvane::app
