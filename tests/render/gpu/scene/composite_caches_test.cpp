// How little of the CPU layer and palette a frame sequence sends, and that the caches never change
// the picture: the same sequence with the caches switched off composes to the same words and
// colours, and every frame equals the CPU reference.
#include <gtest/gtest.h>

#include <functional>

#include "render/gpu/scene/composite_traces.h"
#include "tests/render/gpu/scene/composite_kit.h"
#include "tests/support/forced_trace.h"

namespace zorvane::render::testing {
namespace {

using zorvane::testing::GpuDeviceTest;

constexpr uint32_t kLayerWidth = 64;
constexpr uint32_t kLayerHeight = 132;  // room for 65 changes on rows apart
// Four bytes go up per pixel, so a full upload is 64 x 132 x 4 = 33792 bytes.
constexpr uint32_t kLayerBytes = kLayerWidth * kLayerHeight * 4;

// A grey ramp no other test composes with, so the sequence's first palette always goes up.
std::vector<Rgba8> ramp_palette(uint8_t tint) {
  // 256 entries of four bytes make the 1024 bytes expected for a palette upload. The tint alters
  // blue alone, but a nonzero tint alters it in every entry, so two tints never share a colour at
  // the same index.
  std::vector<Rgba8> palette(256);
  for (uint32_t i = 0; i < 256; ++i) {
    const auto level = static_cast<uint8_t>(i);
    palette[i] = {level, level, static_cast<uint8_t>(level ^ tint), 255};
  }
  return palette;
}

// Changes accumulate: a step edits the frame left by the one before, so the expected byte counts
// hold only in this order.
struct SequenceFrame {
  const char* name;
  std::function<void(CompositeCase&)> change;  // applied to the previous frame
  uint32_t cpu_bytes;                          // with the caches on
  uint32_t palette_bytes;
};

// Fills columns left up to but not including right on every row, so a uniform layer with bars
// still has identical rows.
void bar(CompositeCase& frame, uint32_t left, uint32_t right, uint8_t index) {
  Framebuffer& layer = frame.cpu_layer;
  for (uint32_t y = 0; y < layer.height; ++y) {
    for (uint32_t x = left; x < right; ++x) layer.pixels[y * layer.width + x] = index;
  }
}

// A uniform layer and one with two bars cost no layer bytes, while a third bar sends the whole
// layer. After that a single changed pixel costs 4 bytes, but changes spread over the layer, or 65
// separate ones, send all of it again.
const SequenceFrame kSequence[] = {
    {"uniform", [](CompositeCase&) {}, 0, 1024},
    {"the same again", [](CompositeCase&) {}, 0, 0},
    {"two bars",
     [](CompositeCase& c) {
       bar(c, 5, 9, 7);
       bar(c, 40, 41, 7);
     },
     0, 0},
    {"three bars", [](CompositeCase& c) { bar(c, 50, 52, 7); }, kLayerBytes, 0},
    {"one changed pixel", [](CompositeCase& c) { c.cpu_layer.pixels[20 * kLayerWidth + 10] = 9; },
     4, 0},
    {"the first and last pixel of every row",
     [](CompositeCase& c) {
       for (uint32_t y = 0; y < kLayerHeight; ++y) {
         c.cpu_layer.pixels[y * kLayerWidth] = 11;
         c.cpu_layer.pixels[y * kLayerWidth + kLayerWidth - 1] = 12;
       }
     },
     kLayerBytes, 0},
    {"65 separate changes",
     [](CompositeCase& c) {
       // The changes fall on rows 0, 2, ... 128 in column 30, so no two of them touch.
       for (uint32_t k = 0; k < 65; ++k) c.cpu_layer.pixels[2 * k * kLayerWidth + 30] = 13;
     },
     kLayerBytes, 0},
    {"a palette change", [](CompositeCase& c) { c.palette = ramp_palette(0x5A); }, 0, 1024},
};

// The three vectors run in parallel, with one entry per completed step. A failed composition ends
// the run early and leaves them short, so callers check the size before indexing.
struct SequenceRun {
  std::vector<CompositeResult> results;
  std::vector<uint32_t> cpu_bytes;
  std::vector<uint32_t> palette_bytes;
};

class CompositeCaches : public GpuDeviceTest {
 protected:
  SequenceRun run_sequence(GpuComposite& compositor, bool check_reference) {
    CompositeCase frame;
    frame.palette = ramp_palette(0xA5);
    frame.cpu_layer = Framebuffer(kLayerWidth, kLayerHeight, 1);
    frame.cpu_layer.enable_layer_tags(true);
    std::fill(frame.cpu_layer.pixels.begin(), frame.cpu_layer.pixels.end(), 3);
    frame.scene = pattern_raster(kLayerWidth, kLayerHeight, 70, true);
    // The rasters are built once, before the loop, because the steps change nothing but the CPU
    // layer and the palette.
    const GpuCaseRasters rasters(device(), frame);
    SequenceRun run;
    for (const SequenceFrame& step : kSequence) {
      SCOPED_TRACE(step.name);
      step.change(frame);
      if (!compose_case(compositor, rasters, frame)) return run;
      // These counters describe the latest composition, so they are read before the next step
      // composes.
      run.cpu_bytes.push_back(compositor.last_cpu_upload_bytes());
      run.palette_bytes.push_back(compositor.last_palette_upload_bytes());
      run.results.push_back(read_composition(device(), compositor));
      if (check_reference) expect_same_composition(compose_reference(frame), run.results.back());
    }
    return run;
  }
};

// The cached run is checked against the CPU reference; the uncached runs are then compared with
// the cached one, which ties them to the same reference.
TEST_F(CompositeCaches, SendOnlyWhatChangedAndNeverChangeThePicture) {
  const SequenceRun cached = run_sequence(shared_compositor(), true);
  ASSERT_EQ(cached.results.size(), std::size(kSequence));
  for (size_t i = 0; i < std::size(kSequence); ++i) {
    EXPECT_EQ(cached.cpu_bytes[i], kSequence[i].cpu_bytes) << kSequence[i].name;
    EXPECT_EQ(cached.palette_bytes[i], kSequence[i].palette_bytes) << kSequence[i].name;
  }
  // One cache is switched off per pass, so a fault in either shows up separately.
  for (diagnostics::EnvironmentSwitch* off :
       {&composite_switches::kDisableUploadCache, &composite_switches::kDisableUniformCache}) {
    SCOPED_TRACE(off->variable());
    const zorvane::testing::ForcedTrace switched(*off);
    const SequenceRun uncached = run_sequence(partner_compositor(), false);
    ASSERT_EQ(uncached.results.size(), std::size(kSequence));
    for (size_t i = 0; i < std::size(kSequence); ++i) {
      SCOPED_TRACE(kSequence[i].name);
      // With either switch set, even an unchanged layer goes up whole at each step.
      EXPECT_EQ(uncached.cpu_bytes[i], kLayerBytes);
      // The switches leave palette uploads alone. A run ends on tint 0x5A and starts on 0xA5, so
      // the second pass also has to send its first palette.
      EXPECT_EQ(uncached.palette_bytes[i], kSequence[i].palette_bytes);
      EXPECT_EQ(uncached.results[i].words, cached.results[i].words);
      EXPECT_EQ(uncached.results[i].rgba, cached.results[i].rgba);
    }
  }
}

TEST_F(CompositeCaches, ARepackedStaticLayerSendsNothing) {
  CompositeCase frame = pattern_case(24, 12, 1, 71);
  const GpuCaseRasters rasters(device(), frame);
  GpuComposite& compositor = shared_compositor();
  ASSERT_TRUE(compose_case(compositor, rasters, frame));
  // The layer is unchanged here, so even with this switch forced the composition must send no
  // layer bytes.
  const zorvane::testing::ForcedTrace repack(composite_switches::kTestRepackStatic);
  ASSERT_TRUE(compose_case(compositor, rasters, frame));
  EXPECT_EQ(compositor.last_cpu_upload_bytes(), 0U);
  // Pixel 30 is row 1, column 6 of the 24-wide layer. Flipping one bit must still be noticed, at
  // the cost of that single pixel's 4 bytes.
  frame.cpu_layer.pixels[30] ^= 1;
  ASSERT_TRUE(compose_case(compositor, rasters, frame));
  EXPECT_EQ(compositor.last_cpu_upload_bytes(), 4U);
  expect_same_composition(compose_reference(frame), read_composition(device(), compositor));
}

TEST_F(CompositeCaches, AFailedCompositionForgetsWhatWasSent) {
  CompositeCase frame = pattern_case(24, 12, 1, 72);
  const GpuCaseRasters rasters(device(), frame);
  GpuComposite& compositor = shared_compositor();
  ASSERT_TRUE(compose_case(compositor, rasters, frame));
  // A jitter of 99 makes compose() return false after a successful composition has already filled
  // the caches.
  frame.jitter = {99.0F, 0.0F};
  EXPECT_FALSE(compositor.compose(rasters.scene, 1, frame.cpu_layer, {}, {}, frame.palette, nullptr,
                                  nullptr, {}, false, {}, frame.jitter));
  frame.jitter = {};
  ASSERT_TRUE(compose_case(compositor, rasters, frame));
  // The frame is the same as in the first composition, so remembered uploads would make both
  // counts 0. Instead the whole layer, 24 x 12 x 4 = 1152 bytes, and the palette go up again.
  EXPECT_EQ(compositor.last_cpu_upload_bytes(), 24U * 12 * 4);
  EXPECT_EQ(compositor.last_palette_upload_bytes(), 1024U);
}

}  // namespace
}  // namespace zorvane::render::testing
