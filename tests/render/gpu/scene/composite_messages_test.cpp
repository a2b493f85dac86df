// What the compositor accepts and refuses, with its messages: jitter, dimensions, sizes and
// spans, palettes, late overlays, backgrounds and margins, shared CPU layers, read-back sizes,
// and the sizes whose products would leave 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include "tests/render/gpu/scene/composite_kit.h"

namespace zorvane::render::testing {
namespace {

using zorvane::testing::GpuDeviceTest;

constexpr const char* kAccepted = "";
// These texts are compared whole with status(), so a message reworded in the compositor must be
// reworded here as well.
constexpr const char* kInputs = "Invalid GPU composition inputs";
constexpr const char* kJitter = "Invalid composition jitter";
constexpr const char* kDimensions = "Invalid independent compositor dimensions";
constexpr const char* kLate = "Invalid late GPU overlay";
constexpr const char* kBackground = "Invalid resident GPU background";
constexpr const char* kMargins = "Invalid GPU background margins";

// `change` turns a valid 16 x 16 case into the one under test, so a row states only what sets it
// apart. `message` is the exact status expected after a refusal.
struct MessageRow {
  const char* name;
  std::function<void(CompositeCase&)> change;
  const char* message;
};

// Sets no margins; rows that need them fill in the origin and width afterwards.
BackgroundPlanes plain_background(uint32_t width, uint32_t height) {
  BackgroundPlanes background;
  background.raster = pattern_raster(width, height, 80, false);
  return background;
}

// A layer whose planes are never made: its size alone must be refused.
void unallocated_layer(CompositeCase& c, uint32_t width, uint32_t height) {
  // Starting from an empty framebuffer and setting only the two sizes avoids allocating planes:
  // 65537 x 65537 would need over 4 GiB for the indices alone.
  c.cpu_layer = Framebuffer();
  c.cpu_layer.width = width;
  c.cpu_layer.height = height;
}

// A 384-column layer with a 256-column content band from logical column `origin`.
void band_on_384_columns(CompositeCase& c, uint32_t origin) {
  // The band ends at origin + 256 and has to stay within 384 columns, so 128 is the last origin
  // that fits: 64 ends at 320, while 129 ends at 385, one column too far. The background is only
  // 16 wide, which the explicit dimensions permit.
  c.cpu_layer = Framebuffer(384, 4, 1);
  c.background = plain_background(16, 4);
  c.background->margin_origin = origin;
  c.background->margin_width = 256;
  c.dimensions = {16, 16, 384, 4};
}

// Failures name the row.
void PrintTo(const MessageRow& row, std::ostream* out) {
  *out << row.name;
}

// Rows sit close to both sides of a limit where they can, so a check moved by one or turned from
// inclusive to exclusive fails a row.
const MessageRow kMessageRows[] = {
    {"jitter of 16 each way",
     [](CompositeCase& c) {
       // The limit is inclusive and holds for both signs.
       c.jitter = {16.0F, -16.0F};
     },
     kAccepted},
    {"jitter 16.01",
     [](CompositeCase& c) {
       c.jitter = {16.01F, 0.0F};
     },
     kJitter},
    {"jitter NaN",
     [](CompositeCase& c) {
       // Every ordered comparison with NaN is false, so a test for "greater than 16" alone would
       // let this value through.
       c.jitter = {0.0F, std::numeric_limits<float>::quiet_NaN()};
     },
     kJitter},
    {"dimensions partly zero",
     [](CompositeCase& c) {
       // One field set and three left at zero: a partial set is refused as a whole, not filled in
       // from the layer.
       c.dimensions = {0, 0, 0, 1};
     },
     kDimensions},
    {"dimensions past 8192",
     [](CompositeCase& c) {
       // One past the limit in the output width, with the other three fields valid.
       c.dimensions = {16, 16, 8193, 16};
     },
     kDimensions},
    {"reference not a multiple of the scale",
     [](CompositeCase& c) {
       // 15 is not divisible by the source scale of 2. The dimensions are within range by
       // themselves, so the refusal is the general one for inputs.
       c.source_scale = 2;
       c.dimensions = {15, 16, 16, 16};
     },
     kInputs},
    {"source scale 0", [](CompositeCase& c) { c.source_scale = 0; }, kInputs},
    {"empty palette", [](CompositeCase& c) { c.palette.clear(); }, kInputs},
    {"257 palette entries", [](CompositeCase& c) { c.palette.resize(257); }, kInputs},
    {"coverage of the wrong size", [](CompositeCase& c) { c.coverage.assign(255, 1); }, kInputs},
    {"topmost of the wrong size", [](CompositeCase& c) { c.topmost.assign(257, 1); }, kInputs},
    // The packer reads every plane for every pixel: a short tag plane would be read past its end.
    {"tags on with an empty tag plane", [](CompositeCase& c) { c.cpu_layer.layer_tags = {}; },
     kInputs},
    {"tags on with a short tag plane",
     [](CompositeCase& c) { c.cpu_layer.layer_tags = std::vector<uint8_t>(8); }, kInputs},
    {"a short index plane", [](CompositeCase& c) { c.cpu_layer.pixels.pop_back(); }, kInputs},
    // 65537 x 65537 wraps to 131073 pixels in 32 bits.
    {"65537 x 65537 layer",
     [](CompositeCase& c) {
       unallocated_layer(c, 65537, 65537);
       c.dimensions = {16, 16, 64, 64};
     },
     kInputs},
    {"70000 x 1 layer",
     [](CompositeCase& c) {
       // Unlike the layer above, this one has all its planes, so nothing but its width is out of
       // range. A width of 32767 is accepted by the limits test further down.
       c.cpu_layer = Framebuffer(70000, 1, 1);
       c.dimensions = {16, 16, 64, 1};
     },
     kInputs},
    {"a scene 40000 wide",
     [](CompositeCase& c) {
       // The explicit dimensions let scene and layer differ in size, which leaves the scene's
       // width as the reason for the refusal.
       c.scene = pattern_raster(40000, 1, 81, false);
       c.dimensions = {16, 16, 16, 16};
     },
     kInputs},
    {"late overlay of another size",
     [](CompositeCase& c) { c.late = pattern_raster(8, 16, 82, false); }, kLate},
    {"late overlay of another size with dimensions",
     [](CompositeCase& c) {
       // The same overlay as in the row before; with independent dimensions it no longer has to
       // match the layer.
       c.late = pattern_raster(8, 16, 82, false);
       c.dimensions = {16, 16, 16, 16};
     },
     kAccepted},
    {"late overlay 40000 wide",
     [](CompositeCase& c) {
       // Independent dimensions lift the need for equal sizes, but not the limit on a raster's
       // width.
       c.late = pattern_raster(40000, 1, 83, false);
       c.dimensions = {16, 16, 16, 16};
     },
     kLate},
    {"background of another size", [](CompositeCase& c) { c.background = plain_background(16, 8); },
     kBackground},
    {"background over-flags of the wrong size",
     [](CompositeCase& c) {
       // 16 flags where 16 x 16 pixels need 256.
       c.background = plain_background(16, 16);
       c.background->over_background.assign(16, 1);
     },
     kBackground},
    {"margins 64 + 256 on 384 columns", [](CompositeCase& c) { band_on_384_columns(c, 64); },
     kAccepted},
    {"margins 129 + 256 on 384 columns", [](CompositeCase& c) { band_on_384_columns(c, 129); },
     kMargins},
    {"margins without a width",
     [](CompositeCase& c) {
       // An origin alone is an error and is not quietly ignored.
       c.background = plain_background(16, 16);
       c.background->margin_origin = 3;
     },
     kMargins},
};

class CompositeMessages : public GpuDeviceTest, public ::testing::WithParamInterface<MessageRow> {};

// The compositor is shared by all rows, so a refused row also shows that nothing of an earlier
// row's composition is left in the output.
TEST_P(CompositeMessages, RefuseWithTheirMessage) {
  const MessageRow& row = GetParam();
  CompositeCase composite = pattern_case(16, 16, 1, 9);
  // The change has to come before the upload, because GpuCaseRasters takes its planes from the
  // case as it stands.
  row.change(composite);
  const GpuCaseRasters rasters(device(), composite);
  GpuComposite& compositor = shared_compositor();
  // Called directly, since compose_case() would record a failure for each refusal that a row
  // expects.
  const bool composed = compositor.compose(
      rasters.scene, composite.source_scale, composite.cpu_layer, composite.coverage,
      composite.placement, composite.palette, rasters.late(), rasters.background(),
      composite.topmost, composite.world_only, composite.dimensions, composite.jitter);
  if (std::string(row.message).empty()) {
    EXPECT_TRUE(composed) << compositor.status();
    EXPECT_EQ(compositor.status(), "GPU composition: vulkan");
  } else {
    EXPECT_FALSE(composed);
    EXPECT_EQ(compositor.status(), row.message);
    // A refused composition also drops the previous output; the tests below that need an output
    // compose again after a refusal.
    EXPECT_EQ(compositor.output(), GpuCompositeOutput{});
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, CompositeMessages, ::testing::ValuesIn(kMessageRows),
                         [](const auto& info) { return row_test_name(info.param.name); });

class CompositeLimits : public GpuDeviceTest {};

// Runs a layer, scene, late overlay and background of 32767 columns through the whole composition,
// so a position that overflows on the way shows up as a differing pixel.
TEST_F(CompositeLimits, ALayer32767WideEqualsTheReference) {
  CompositeCase composite = pattern_case(16, 16, 1, 10);
  composite.cpu_layer = Framebuffer(32767, 1, 1);
  composite.cpu_layer.enable_layer_tags(true);
  for (size_t i = 0; i < composite.cpu_layer.pixels.size(); ++i) {
    // The product is cut to a byte: column 20 gives 260, stored as 4. Every third column is a
    // hole.
    composite.cpu_layer.pixels[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i * 13);
    composite.cpu_layer.layer_tags[i] = static_cast<uint8_t>(i % 5);
  }
  composite.scene = pattern_raster(32767, 1, 84, true);
  composite.late = pattern_raster(32767, 1, 85, false);
  composite.background = plain_background(32767, 1);
  // The band covers columns 1000 to 30999, which leaves 1000 columns of margin on the left and
  // 1767 on the right.
  composite.background->margin_origin = 1000;
  composite.background->margin_width = 30000;
  // The picture is at most 16384 wide; the layer and rasters keep their width.
  composite.dimensions = {8192, 1, 8192, 1};
  composite.jitter = {0.375F, 0.0F};
  expect_same_composition(compose_reference(composite),
                          compose_on_gpu(device(), shared_compositor(), composite));
}

// The last two dimensions give the output size. Neither the 16 x 16 layer nor the 64 x 56 scene
// has any part in it.
TEST_F(CompositeLimits, IndependentDimensionsSetTheOutputSize) {
  CompositeCase composite = pattern_case(16, 16, 1, 11);
  composite.scene = pattern_raster(64, 56, 86, true);
  composite.source_scale = 2;
  composite.dimensions = {512, 448, 1024, 896};
  const GpuCaseRasters rasters(device(), composite);
  ASSERT_TRUE(compose_case(shared_compositor(), rasters, composite));
  EXPECT_EQ(shared_compositor().output().width, 1024U);
  EXPECT_EQ(shared_compositor().output().height, 896U);
}

TEST_F(CompositeLimits, AShortPaletteRepeatsItsLastEntry) {
  CompositeCase composite = pattern_case(16, 16, 1, 12);
  // Index 200 now lies past the end. Repeating the last entry gives palette[15] = {15, 108, 240,
  // 255}, whereas wrapping would give 200 % 16 = 8, a different colour.
  composite.palette.resize(16);
  // Full coverage keeps the scene out of the picture, so the first pixel shows the layer's own
  // colour.
  composite.coverage.assign(256, 1);
  std::fill(composite.cpu_layer.pixels.begin(), composite.cpu_layer.pixels.end(), 200);
  const CompositeResult result = compose_on_gpu(device(), shared_compositor(), composite);
  // Stops the test here if the composition was refused, before the indexing below reads an empty
  // vector.
  ASSERT_FALSE(result.rgba.empty());
  const Rgba8 last = composite.palette[15];
  EXPECT_EQ((Rgba8{result.rgba[0], result.rgba[1], result.rgba[2], result.rgba[3]}), last);
  expect_same_composition(compose_reference(composite), result);
}

class CompositeOwnBuffers : public GpuDeviceTest {};

// An output buffer passed back as an input would be read and written by the same composition, so
// compose() has to refuse it for the late overlay and for the scene's planes.
TEST_F(CompositeOwnBuffers, NoInputMayBeTheCompositorsOutput) {
  const CompositeCase composite = pattern_case(16, 16, 1, 13);
  const GpuCaseRasters rasters(device(), composite);
  GpuComposite& compositor = shared_compositor();
  ASSERT_TRUE(compose_case(compositor, rasters, composite));
  const GpuCompositeOutput own = compositor.output();

  // The size matches the layer, so the reused pixel buffer is the only thing wrong with this
  // overlay.
  const GpuRasterOutput late{device(), own.pixels, nullptr, 16, 16};
  EXPECT_FALSE(compositor.compose(rasters.scene, 1, composite.cpu_layer, {}, {}, composite.palette,
                                  &late, nullptr, {}, false, {}, {}));
  EXPECT_EQ(compositor.status(), "Invalid late GPU overlay");

  // The refusal above cleared the output, so a new composition is needed before its motion buffer
  // can be borrowed.
  ASSERT_TRUE(compose_case(compositor, rasters, composite));
  GpuRasterOutput scene = rasters.scene;
  // Only one plane is swapped, which shows that the check looks beyond the pixel buffer.
  scene.motion = compositor.output().motion;
  EXPECT_FALSE(compositor.compose(scene, 1, composite.cpu_layer, {}, {}, composite.palette, nullptr,
                                  nullptr, {}, false, {}, {}));
  EXPECT_EQ(compositor.status(), "Temporal inputs alias compositor output");
}

TEST_F(CompositeOwnBuffers, ASceneWithoutPixelsLeavesTheStatusAlone) {
  GpuComposite& compositor = shared_compositor();
  const CompositeCase composite = pattern_case(4, 4, 1, 14);
  // The shared compositor may carry any status from earlier tests, so the text is compared with
  // what was there and not with a fixed message.
  const std::string before = compositor.status();
  const GpuRasterOutput nothing{};
  EXPECT_FALSE(compositor.compose(nothing, 1, composite.cpu_layer, {}, {}, composite.palette,
                                  nullptr, nullptr, {}, false, {}, {}));
  EXPECT_EQ(compositor.status(), before);
}

class CompositeSharing : public GpuDeviceTest {};

TEST_F(CompositeSharing, TheSecondEyeComposesOverTheFirstEyesLayer) {
  CompositeCase composite = pattern_case(16, 16, 1, 15);
  composite.coverage.assign(256, 0);
  // A single covered pixel, (1, 1) in a layer 16 wide, shows whether the first eye's coverage
  // reaches the second.
  composite.coverage[17] = 1;
  const GpuCaseRasters rasters(device(), composite);
  GpuComposite& left = shared_compositor();
  GpuComposite& right = partner_compositor();
  const std::string before = right.status();
  EXPECT_FALSE(
      right.compose_with_cpu_inputs(right, rasters.scene, 1, {}, nullptr, nullptr, false, {}, {}));
  EXPECT_EQ(right.status(), before) << "sharing with itself leaves the status alone";

  // Has never composed, so it holds no CPU layer to share.
  GpuComposite fresh;
  EXPECT_FALSE(
      right.compose_with_cpu_inputs(fresh, rasters.scene, 1, {}, nullptr, nullptr, false, {}, {}));
  EXPECT_EQ(right.status(), "Shared CPU composition inputs are not available");

  // The left compositor has to compose first: its layer, coverage and palette are what the right
  // one borrows.
  ASSERT_TRUE(compose_case(left, rasters, composite));
  // The other eye: its own scene placement, the first eye's layer and palette.
  composite.placement.offset_x = 2;
  // The same rasters serve both eyes, because placement is an argument of the call and not part of
  // the upload.
  ASSERT_TRUE(right.compose_with_cpu_inputs(left, rasters.scene, 1, composite.placement, nullptr,
                                            nullptr, false, {}, {}))
      << right.status();
  // Zero bytes for layer and palette prove that the right eye reused the left eye's data and did
  // not upload its own.
  EXPECT_EQ(right.last_cpu_upload_bytes(), 0U);
  EXPECT_EQ(right.last_palette_upload_bytes(), 0U);
  expect_same_composition(compose_reference(composite), read_composition(device(), right));
}

class CompositeReadbackSizes : public GpuDeviceTest {};

TEST_F(CompositeReadbackSizes, AnotherSizeIsRefusedAndTheCompositionStays) {
  const CompositeCase composite = pattern_case(16, 16, 1, 16);
  const GpuCaseRasters rasters(device(), composite);
  GpuComposite& compositor = shared_compositor();
  ASSERT_TRUE(compose_case(compositor, rasters, composite));
  Framebuffer other(16, 8, 1);
  std::vector<uint8_t> rgba;
  // 16 x 8 against a 16 x 16 composition. Unlike a refused compose(), a refused read-back keeps
  // the output, so a second try with the right size succeeds.
  EXPECT_FALSE(compositor.readback(other, rgba, nullptr));
  EXPECT_EQ(compositor.status(), "Invalid composition readback dimensions");
  EXPECT_NE(compositor.output(), GpuCompositeOutput{});
  Framebuffer same(16, 16, 1);
  EXPECT_TRUE(compositor.readback(same, rgba, nullptr)) << compositor.status();
}

TEST_F(CompositeReadbackSizes, StatusFollowsTheLifecycle) {
  // A compositor of its own, since the shared one has lost its initial status by now and releasing
  // its device would disturb the other tests.
  GpuComposite compositor;
  EXPECT_EQ(compositor.status(), "GPU composition not initialized");
  EXPECT_EQ(compositor.output(), GpuCompositeOutput{});
  Framebuffer target(1, 1, 1);
  std::vector<uint8_t> rgba;
  EXPECT_FALSE(compositor.readback(target, rgba, nullptr));
  // Releasing is allowed even though nothing was ever composed.
  compositor.release_device();
  EXPECT_EQ(compositor.status(), "GPU composition released");
  EXPECT_EQ(compositor.last_cpu_upload_bytes(), 0U);
}

}  // namespace
}  // namespace zorvane::render::testing
