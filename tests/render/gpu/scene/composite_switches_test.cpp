// The compositor's test switches and diagnostic lines: the unified pipeline, the injected
// initialisation failure, the upload and cost traces, the ordered queue, and the release of its
// GPU objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "diagnostics/trace.h"
#include "render/gpu/device/device_binding.h"
#include "render/gpu/scene/composite_traces.h"
#include "tests/render/gpu/scene/composite_kit.h"
#include "tests/support/forced_trace.h"

namespace zorvane::render::testing {
namespace {

using ::testing::HasSubstr;
using zorvane::testing::GpuDeviceTest;

// Runs the GPU compositor under forced switches and checks three kinds of result: the picture
// against a reference composition, the status text with the bound object count, and the diagnostic
// lines written. A ForcedTrace holds its switch while it is in scope, and a capture gathers the
// lines of compositions run after it is opened, so both stand before the calls they observe. Tests
// that count once-written lines start from a new or released compositor, because an earlier
// composition could already have written them. The helper here gives a pattern case a background
// raster with its own seed and a margin span.
CompositeCase margin_case(uint32_t seed) {
  CompositeCase composite = pattern_case(16, 16, 1, seed);
  BackgroundPlanes background;
  background.raster = pattern_raster(16, 16, seed + 1, false);
  background.margin_origin = 3;
  background.margin_width = 10;
  composite.background = background;
  return composite;
}

// Counts lines equal to the whole text, not lines that merely contain it. std::count returns a
// signed number, so the cast lets callers compare it with unsigned literals.
size_t count_lines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

class CompositeSwitches : public GpuDeviceTest {};

TEST_F(CompositeSwitches, TheUnifiedPipelineComposesTheSamePicture) {
  const zorvane::testing::ForcedTrace unified(composite_switches::kTestUnifiedPipeline);
  const zorvane::testing::ForcedTrace result_line(composite_switches::kTestCompositeResult);
  const CompositeCase composite = margin_case(30);
  // A new compositor has no pipelines yet, so it has to set them up while the unified switch is
  // on.
  GpuComposite compositor;
  const diagnostics::ScopedCapture capture;
  expect_same_composition(compose_reference(composite),
                          compose_on_gpu(device(), compositor, composite));
  // A second composition with the same compositor must not repeat the pipeline line, so two
  // compositions still give a count of one.
  compose_on_gpu(device(), compositor, composite);
  EXPECT_EQ(count_lines(capture.lines(), "composite-pipelines: unified"), 1U);
}

TEST_F(CompositeSwitches, TheSplitPipelinesAreReportedOnce) {
  const zorvane::testing::ForcedTrace result_line(composite_switches::kTestCompositeResult);
  GpuComposite& compositor = shared_compositor();
  // The release makes this compositor set up its pipelines again inside the capture. Without it,
  // an earlier test could have used up the single report and the count would be zero.
  compositor.release_device();
  const diagnostics::ScopedCapture capture;
  const CompositeCase composite = margin_case(31);
  compose_on_gpu(device(), compositor, composite);
  compose_on_gpu(device(), compositor, composite);
  EXPECT_EQ(count_lines(capture.lines(), "composite-pipelines: split"), 1U);
}

TEST_F(CompositeSwitches, AnInjectedInitialisationFailureKeepsNothing) {
  const zorvane::testing::ForcedTrace unified(composite_switches::kTestUnifiedPipeline);
  const CompositeCase composite = pattern_case(8, 8, 1, 32);
  // The rasters are made before the objects are counted, so the later differences come from the
  // compositor alone.
  const GpuCaseRasters rasters(device(), composite);
  GpuComposite compositor;
  const size_t bound = bound_object_count(device());
  {
    // The inner block limits the injected failure to one attempt; the same compositor must then
    // succeed once the switch is gone.
    const zorvane::testing::ForcedTrace fail(composite_switches::kTestFailInitialize);
    EXPECT_FALSE(compositor.compose(rasters.scene, 1, composite.cpu_layer, {}, {},
                                    composite.palette, nullptr, nullptr, {}, false, {}, {}));
    EXPECT_EQ(compositor.status(), "Injected compositor initialization failure");
    EXPECT_EQ(compositor.output(), GpuCompositeOutput{});
    EXPECT_EQ(bound_object_count(device()), bound) << "the device is forgotten";
  }
  EXPECT_TRUE(compose_case(compositor, rasters, composite));
  EXPECT_EQ(compositor.status(), "GPU composition: vulkan");
  // Success binds exactly one more object to the device than before, and the release below takes
  // that one away again.
  EXPECT_EQ(bound_object_count(device()), bound + 1);
  compositor.release_device();
  EXPECT_EQ(bound_object_count(device()), bound);
  EXPECT_EQ(compositor.status(), "GPU composition released");
}

TEST_F(CompositeSwitches, ReleasingTheDeviceObjectsStartsTheNextCompositionAfresh) {
  const CompositeCase composite = pattern_case(8, 8, 1, 33);
  const GpuCaseRasters rasters(device(), composite);
  GpuComposite& compositor = partner_compositor();
  ASSERT_TRUE(compose_case(compositor, rasters, composite));
  // The release goes through the device rather than through the compositor, which must still drop
  // its output and whatever it remembered.
  release_device_objects(device());
  EXPECT_EQ(compositor.output(), GpuCompositeOutput{});
  ASSERT_TRUE(compose_case(compositor, rasters, composite));
  // The palette is the same as in the first composition, yet all 1024 bytes go up again, because
  // the copy it could have been compared with is gone.
  EXPECT_EQ(compositor.last_palette_upload_bytes(), 1024U) << "nothing remembered survives";
  expect_same_composition(compose_reference(composite), read_composition(device(), compositor));
}

TEST_F(CompositeSwitches, TheUploadTraceDescribesEachForm) {
  const zorvane::testing::ForcedTrace trace(composite_switches::kTraceCpuUpload);
  const zorvane::testing::ForcedTrace cost(diagnostics::kTraceGpuPassCostAll);
  CompositeCase composite = pattern_case(32, 4, 1, 34);
  // One tag for each of the 32 * 4 = 128 pixels. With all tags zero and all indices 2, the layer
  // packs to a single word.
  composite.cpu_layer.layer_tags.assign(128, 0);
  std::fill(composite.cpu_layer.pixels.begin(), composite.cpu_layer.pixels.end(), 2);
  const GpuCaseRasters rasters(device(), composite);
  GpuComposite& compositor = shared_compositor();
  std::vector<std::string> uniform, striped, per_pixel;
  {
    // A capture per composition keeps the three sets of lines apart, so they can be checked by
    // position.
    const diagnostics::ScopedCapture capture;
    ASSERT_TRUE(compose_case(compositor, rasters, composite));
    uniform = capture.lines();
  }
  // The same three columns change on all four rows, which leaves two bars of one other word:
  // columns 5 and 6, and column 20.
  for (uint32_t y = 0; y < 4; ++y) {
    composite.cpu_layer.pixels[y * 32 + 5] = 7;
    composite.cpu_layer.pixels[y * 32 + 6] = 7;
    composite.cpu_layer.pixels[y * 32 + 20] = 7;
  }
  {
    const diagnostics::ScopedCapture capture;
    ASSERT_TRUE(compose_case(compositor, rasters, composite));
    striped = capture.lines();
  }
  // One pixel with index 0 and tag 1 breaks the stripes. Its word is 1 << 8 = 256, hence max=256
  // below, and its zero index takes ink from 128 to 127 while the tag keeps it meaningful.
  composite.cpu_layer.pixels[2 * 32 + 9] = 0;
  composite.cpu_layer.layer_tags[2 * 32 + 9] = 1;
  {
    const diagnostics::ScopedCapture capture;
    ASSERT_TRUE(compose_case(compositor, rasters, composite));
    per_pixel = capture.lines();
  }
  ASSERT_GE(uniform.size(), 3U);
  EXPECT_EQ(uniform[0],
            "gpu-cpu-upload: pixels=128 meaningful=128 ink=128 coverage=0 min=2 "
            "max=2 bytes=0");
  EXPECT_THAT(uniform.back(), HasSubstr(" upload=0 uniform=1 stripes=0 shared=0"));
  EXPECT_THAT(uniform.back(), ::testing::StartsWith("gpu-composite-cost-us wait="));
  ASSERT_GE(striped.size(), 4U);
  EXPECT_EQ(striped[0],
            "gpu-cpu-upload: pixels=128 meaningful=128 ink=128 coverage=0 min=2 "
            "max=7 bytes=0");
  EXPECT_EQ(striped[1], "gpu-palette-upload: bytes=0");
  // Stripe ends are exclusive: columns 5 and 6 read 5-7, and column 20 reads 20-21.
  EXPECT_EQ(striped[2], "gpu-cpu-stripes: 5-7 20-21 value=7");
  EXPECT_THAT(striped.back(), HasSubstr(" upload=0 uniform=0 stripes=1 shared=0"));
  ASSERT_GE(per_pixel.size(), 4U);
  // The uniform and striped frames sent no words, so the first per-pixel frame sends the whole
  // layer: 128 words of four bytes are 512.
  EXPECT_EQ(per_pixel[0],
            "gpu-cpu-upload: pixels=128 meaningful=128 ink=127 coverage=0 min=2 "
            "max=256 bytes=512");
  // These bounds are inclusive, unlike the stripe ends: 31,3 is the last pixel of the 32 by 4
  // layer.
  EXPECT_EQ(per_pixel[2], "gpu-cpu-content-bounds: 0,0..31,3");
}

TEST_F(CompositeSwitches, TheOrderedQueueKeepsTwoSubmissionsInFlight) {
  const zorvane::testing::ForcedTrace stereo(composite_switches::kTestStereoResult);
  GpuComposite& compositor = partner_compositor();
  compositor.release_device();
  compositor.ordered_queue = true;
  const diagnostics::ScopedCapture capture;
  for (uint32_t frame = 0; frame < 4; ++frame) {
    // A new seed per frame gives each picture its own reference, so a result left over from the
    // previous frame would not match.
    const CompositeCase composite = pattern_case(16, 16, 1, 35 + frame);
    expect_same_composition(compose_reference(composite),
                            compose_on_gpu(device(), compositor, composite));
  }
  // The compositor outlives this test, so the queue setting is put back for later users.
  compositor.ordered_queue = false;
  EXPECT_EQ(count_lines(capture.lines(), "composite-ordered-queue: submitted"), 1U);
}

}  // namespace
}  // namespace zorvane::render::testing
