// The image stages of the effects kernel (tone, chromatic aberration, model smoothing,
// anti-aliasing, model lighting, bloom, the 2D filter) against their CPU twins on small frames
// mixing every layer tag. Integer stages must match exactly, float ones within 1 per channel and
// bloom within 2; the count of differing pixels is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/window/cpu_anti_aliasing.h"
#include "app/window/enhanced_lighting.h"
#include "app/window/presentation_stages.h"
#include "render/filters/two_d_filter.h"
#include "render/glow/bloom.h"
#include "render/glow/chromatic_aberration.h"
#include "render/glow/hdr_look.h"
#include "render/post/model_smoothing.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

// A palette whose colours differ in every index, for the 2D filter's source plane.
const std::vector<Rgba8>& image_test_palette() {
  static const std::vector<Rgba8> palette = [] {
    std::vector<Rgba8> out(256);
    // The multipliers are odd, so each of the three channels alone already takes 256 different
    // values over the palette. Index 0 is (11, 3, 200) and index 1 is (48, 94, 213).
    for (uint32_t i = 0; i < 256; ++i)
      out[i] = {static_cast<uint8_t>(i * 37 + 11), static_cast<uint8_t>(i * 91 + 3),
                static_cast<uint8_t>(i * 13 + 200), 255};
    return out;
  }();
  return palette;
}

// Surface samples for the frame's model pixels (tags 0 and 4), normals turning across the frame
// and depths stepping, so occlusion neighbours and both sides of the normal occur.
SurfaceBuffer image_test_surfaces(const Framebuffer& frame) {
  SurfaceBuffer surfaces;
  surfaces.resize(frame.width, frame.height);
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t i = size_t{y} * frame.width + x;
      const uint8_t tag = frame.layer_tags[i];
      // Other pixels get no sample, so the lighting also meets model pixels that border on gaps.
      if (tag != 0 && tag != 4) continue;
      // The cast to a signed type comes before the subtraction; in unsigned arithmetic x % 5 - 2
      // would wrap to a huge number for columns 0 and 1. The result runs from -0.6 to 0.6.
      const float nx = static_cast<float>(static_cast<int32_t>(x % 5) - 2) * 0.3F;
      const float ny = static_cast<float>(static_cast<int32_t>(y % 3) - 1) * 0.4F;
      const float nz = (x + y) % 4 == 0 ? 0.6F : -0.8F;
      // Depths run from 100 to 220 in steps of 30. One pixel to the right moves the remainder by 2
      // or -3 and one pixel down by 3 or -2, so direct neighbours with samples lie 60 or 90 apart
      // and never at the same depth.
      const float depth = 100.0F + static_cast<float>((x * 7 + y * 13) % 5) * 30.0F;
      // The sample carries the pixel's own palette index, so here it always belongs to what the
      // frame shows.
      surfaces.write(x, y, {nx, ny, nz, depth}, frame.pixels[i]);
    }
  }
  return surfaces;
}

// The 2D filter's frame: each logical block takes the tag and index of its top-left pixel (so
// blocks of pixel art occur at every scale), the first and last logical rows are HUD (the CPU
// filter composes only the rows from the first to the last holding pixel art), and every pixel
// shows its palette colour, one of three, so that the edge rules find equal neighbours.
void make_palette_frame(EffectsTestFrame& input) {
  Framebuffer& f = input.frame;
  const uint32_t s = f.scale;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const size_t i = size_t{y} * f.width + x;
      // Integer division finds the top-left pixel of the block. At scale 2 and width 16, the pixel
      // x = 5, y = 3 maps to x = 4, y = 2, which is index 36.
      const size_t corner = size_t{y / s * s} * f.width + x / s * s;
      const bool edge_row = y / s == 0 || y / s == f.height / s - 1;
      f.layer_tags[i] = edge_row ? 1 : f.layer_tags[corner];
      // The frame is rewritten in place, which works because row order reaches a block's corner
      // before the rest of the block. By then the corner holds its final tag and reduced index,
      // and the others copy them. Walking the pixels in another order would copy old values.
      f.pixels[i] = i == corner ? f.pixels[i] % 3 : f.pixels[corner];  // few colours: edges
      const Rgba8 colour = image_test_palette()[f.pixels[i]];
      // The colour is taken from the palette that filter_case hands to the CPU filter, so the
      // picture and the index plane agree. Alpha stays as it was.
      input.rgba[i * 4] = colour.r;
      input.rgba[i * 4 + 1] = colour.g;
      input.rgba[i * 4 + 2] = colour.b;
    }
  }
}

// A dithered model: every pixel is a model pixel (tag 0) and the logical pixels alternate between
// two colours, so each one is a stair step the repair mends; a few pixels are other layers.
void make_dither_frame(EffectsTestFrame& input) {
  Framebuffer& f = input.frame;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const size_t i = size_t{y} * f.width + x;
      // The checkerboard is laid in logical pixels, so at scale 3 each square is 3x3 frame pixels
      // and all its pixels share a colour.
      const bool odd = ((x / f.scale + y / f.scale) & 1) != 0;
      // Tag 3 falls on one pixel in 17 along a row, for example (0, 0) and (1, 4). It goes by
      // frame pixels, so it cuts into logical blocks and the repair has to cope with partly
      // foreign ones.
      f.layer_tags[i] = (x * 5 + y * 3) % 17 == 0 ? 3 : 0;
      input.rgba[i * 4] = odd ? 200 : 40;
      input.rgba[i * 4 + 1] = odd ? 90 : 160;
      input.rgba[i * 4 + 2] = odd ? 31 : 250;
    }
  }
}

// One stage with its settings and its CPU twin. The helpers below build the entries so that the
// same level reaches both sides; a level given to only one of them would make the comparison
// meaningless.
struct ImageStageCase {
  const char* name = "";
  uint32_t scale = 2;
  // Largest allowed difference per channel; the default 0 demands an exact match.
  uint32_t tolerance = 0;
  bool surfaces = false;  // the frame carries model surface samples (byte planes only)
  // Changes the mixed frame before the run (null: none).
  void (*prepare)(EffectsTestFrame&) = nullptr;
  // This and `reference` are called without a null check, so an entry has to provide both.
  // `reference` changes the pixels it is given in place.
  std::function<void(GpuEffectSettings&)> settings;
  std::function<void(const Framebuffer&, std::vector<uint8_t>&, const SurfaceBuffer&)> reference;
};

// The lambdas capture the level by value here and in the helpers below, because they are stored in
// the table and run long after the helper has returned.
ImageStageCase tone_case(const char* name, uint8_t level) {
  return {
      .name = name,
      .tolerance = 1,
      .settings = [level](GpuEffectSettings& s) { s.hdr = level; },
      .reference = [level](const Framebuffer& f, std::vector<uint8_t>& rgba,
                           const SurfaceBuffer&) { apply_hdr_effect(f, rgba, level, nullptr); }};
}

ImageStageCase aberration_case(const char* name, uint8_t level, uint32_t scale) {
  return {.name = name,
          .scale = scale,
          .tolerance = 1,
          .settings = [level](GpuEffectSettings& s) { s.chromatic = level; },
          .reference =
              [level](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer&) {
                std::vector<uint8_t> scratch;
                apply_chromatic_aberration(f, rgba, scratch, level);
              }};
}

// `prepare` is optional. The dithered frame gives the repair levels stair steps to mend, which the
// mixed frame does not provide on purpose.
ImageStageCase smoothing_case(const char* name, uint8_t level, uint32_t scale,
                              void (*prepare)(EffectsTestFrame&) = nullptr) {
  return {.name = name,
          .scale = scale,
          .prepare = prepare,
          .settings = [level](GpuEffectSettings& s) { s.smoothing = level; },
          .reference =
              [level](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer&) {
                std::vector<uint8_t> scratch;
                smooth_models(level, f, rgba, scratch, nullptr);
              }};
}

// The setting packs both values into one number, type * 4 + quality: soft edge at quality 3 is 2 *
// 4 + 3 = 11. The quality has to stay below 4, or it would spill into the next type.
ImageStageCase anti_aliasing_case(const char* name, uint8_t type, uint8_t quality, uint32_t scale) {
  return {
      .name = name,
      .scale = scale,
      .settings = [type, quality](GpuEffectSettings& s) { s.aa = type * 4u + quality; },
      .reference =
          [type, quality](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer&) {
            std::vector<uint8_t> reference;
            std::vector<uint16_t> luma;
            RowWorkers workers;
            // Despite its name this call serves all four types in the table: 0 is FXAA, 1 sharp
            // edge, 2 soft edge and 3 block average.
            app::apply_fxaa(f, rgba, type, quality, reference, luma, workers);
          }};
}

// With `surfaces` set, the test attaches the model samples to the settings and compares the
// byte-plane path only.
ImageStageCase lighting_case(const char* name, uint8_t level) {
  return {
      .name = name,
      .tolerance = 1,
      .surfaces = true,
      .settings = [level](GpuEffectSettings& s) { s.lighting = level; },
      .reference =
          [level](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer& surfaces) {
            RowWorkers workers;
            app::apply_rtx_lighting(f, rgba, surfaces, 0, 0, level, workers);
          }};
}

ImageStageCase bloom_case(const char* name, uint8_t model, uint8_t world, uint32_t scale) {
  return {
      .name = name,
      .scale = scale,
      .tolerance = 2,
      .settings =
          [model, world](GpuEffectSettings& s) {
            s.bloom_model = model;
            s.bloom_world = world;
          },
      .reference =
          [model, world](const Framebuffer& f, std::vector<uint8_t>& rgba, const SurfaceBuffer&) {
            // A new pass for each run, so no buffers from an earlier case or frame size can
            // influence the result.
            BloomPass bloom;
            bloom.apply(model, world, f, rgba, nullptr);
          }};
}

// The frame is always repainted by make_palette_frame, since the CPU filter reads palette indices
// as well as colours and the two have to describe the same picture.
ImageStageCase filter_case(const char* name, TwoDFilter filter, uint32_t scale, bool highlight,
                           uint32_t tolerance) {
  return {.name = name,
          .scale = scale,
          .tolerance = tolerance,
          .prepare = make_palette_frame,
          .settings =
              [filter, highlight](GpuEffectSettings& s) {
                // The enumerator's number itself is sent to the GPU, so renumbering TwoDFilter
                // would change which filter runs there.
                s.filter = static_cast<uint32_t>(filter);
                s.highlight_filter = highlight ? 1 : 0;
              },
          .reference =
              [filter, highlight](const Framebuffer& f, std::vector<uint8_t>& rgba,
                                  const SurfaceBuffer&) {
                PixelFilterScratch scratch;
                RowWorkers workers;
                apply_two_d_filter(filter, f, image_test_palette(), rgba, scratch, workers,
                                   highlight);
              }};
}

// Entries from the helpers need distinct results from the input frame, as the test refuses a case
// whose CPU twin changes nothing. The scales are chosen per stage because several of them work on
// logical blocks.
const ImageStageCase kImageStageCases[] = {
    tone_case("1 tone level 1", 1),
    tone_case("1 tone level 2", 2),
    tone_case("1 tone level 3", 3),
    aberration_case("2 chromatic aberration level 1", 1, 2),
    aberration_case("2 chromatic aberration level 3", 3, 2),
    aberration_case("2 chromatic aberration level 2 at scale 1", 2, 1),
    smoothing_case("3 smoothing level 1", 1, 2),
    smoothing_case("3 smoothing level 3", 3, 2),
    smoothing_case("3 smoothing level 2 at scale 1", 2, 1),
    smoothing_case("3 repair and smoothing level 5", 5, 2),
    smoothing_case("3 repair and smoothing level 7 at scale 4", 7, 4),
    smoothing_case("3 repair of a dithered model", 5, 2, make_dither_frame),
    smoothing_case("3 repair of a dithered model at scale 3", 6, 3, make_dither_frame),
    smoothing_case("dedither pass on a dithered model at scale 3", 4, 3, make_dither_frame),
    anti_aliasing_case("5 FXAA quality 1", 0, 1, 2),
    anti_aliasing_case("5 FXAA quality 3", 0, 3, 1),
    anti_aliasing_case("5 sharp edge quality 2", 1, 2, 2),
    anti_aliasing_case("5 soft edge quality 1", 2, 1, 2),
    anti_aliasing_case("5 soft edge quality 3", 2, 3, 1),
    anti_aliasing_case("5 block average", 3, 2, 2),
    anti_aliasing_case("5 block average at scale 4", 3, 1, 4),
    lighting_case("6 model lighting level 1", 1),
    lighting_case("6 model lighting level 3", 3),
    bloom_case("7 to 12 bloom on models", 2, 0, 2),
    bloom_case("7 to 12 bloom 3 on models, 1 on the world", 3, 1, 2),
    bloom_case("7 to 12 bloom on the world at scale 1", 0, 2, 1),
    filter_case("13 and 14 EDGE at scale 2", TwoDFilter::kEdge, 2, false, 0),
    filter_case("13 and 14 EDGE at scale 3", TwoDFilter::kEdge, 3, false, 0),
    filter_case("13 and 14 EDGE at scale 1", TwoDFilter::kEdge, 1, false, 0),
    filter_case("13 and 14 EDGE highlighted", TwoDFilter::kEdge, 2, true, 0),
    filter_case("13 and 14 SHARP BILINEAR at scale 2", TwoDFilter::kSharpBilinear, 2, false, 1),
    filter_case("13 and 14 SHARP BILINEAR at scale 1", TwoDFilter::kSharpBilinear, 1, false, 1),
    filter_case("13 and 14 CRT at scale 4", TwoDFilter::kCrt, 4, false, 1),
    filter_case("13 and 14 CRT at scale 1", TwoDFilter::kCrt, 1, false, 1),
    filter_case("13 and 14 SCALEFX at scale 2", TwoDFilter::kScaleFx, 2, false, 1),
    filter_case("13 and 14 XBRZ at scale 2", TwoDFilter::kXbrz, 2, false, 1),
    filter_case("13 and 14 XBRZ at scale 3", TwoDFilter::kXbrz, 3, false, 1),
    filter_case("13 and 14 XBRZ at scale 6", TwoDFilter::kXbrz, 6, false, 1),
    filter_case("13 and 14 XBRZ at scale 1", TwoDFilter::kXbrz, 1, false, 1),
};

void PrintTo(const ImageStageCase& c, std::ostream* out) {
  *out << c.name;
}

class ImageStageParityTest : public testing::GpuDeviceTest,
                             public ::testing::WithParamInterface<ImageStageCase> {};

TEST_P(ImageStageParityTest, MatchesItsCpuTwin) {
  const ImageStageCase& c = GetParam();
  SCOPED_TRACE(c.name);
  // Above scale 1 the frame has 8 logical pixels a side, so scale 6 gives 48x48. At scale 1 that
  // would be only 8x8, so 16x16 is used instead.
  const uint32_t size = c.scale == 1 ? 16 : 8 * c.scale;
  EffectsTestFrame input = mixed_tag_frame(size, size, c.scale, 7);
  // This has to run before the surfaces are built and the expected pixels copied, because it
  // rewrites tags, palette indices and colours that both are taken from.
  if (c.prepare != nullptr) c.prepare(input);
  const SurfaceBuffer surfaces = image_test_surfaces(input.frame);
  GpuEffectSettings settings;
  c.settings(settings);
  // A pointer to the local samples, which stay alive until the test ends.
  if (c.surfaces) settings.model_surfaces = &surfaces;
  std::vector<uint8_t> expected = input.rgba;
  c.reference(input.frame, expected, surfaces);
  // Without this, a stage that was never switched on would match a reference that did nothing.
  ASSERT_NE(expected, input.rgba) << "the case changes nothing";
  EXPECT_EQ(
      effects_difference(expected, apply_effects(device(), input, settings), size, c.tolerance),
      "");
  if (!c.surfaces) {
    EXPECT_EQ(effects_difference(expected, apply_effects_resident(device(), input, settings), size,
                                 c.tolerance),
              "");
  }
}

// Test names allow no spaces, so the number in the table is used. Adding a case in the middle
// shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Stages, ImageStageParityTest, ::testing::ValuesIn(kImageStageCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The layer splits (16, 17) leave the frame and the layer on the GPU: both are read back.
class ImageLayerSplitTest : public testing::GpuDeviceTest {
 protected:
  // Both textures as RGBA bytes. They are empty if the effects failed, and the comparisons after
  // that run on empty planes.
  struct Planes {
    std::vector<uint8_t> base;
    std::vector<uint8_t> layer;
  };
  // Takes the settings by value, so the texture handles set here never reach the caller's copy.
  // One test below reuses its settings after this call for a run without a split, and the handles
  // would by then point to released textures.
  Planes run_split(const EffectsTestFrame& input, GpuEffectSettings settings, bool bloom_layer) {
    const SDL_GPUTextureUsageFlags usage = SDL_GPU_TEXTUREUSAGE_SAMPLER |
                                           SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
                                           SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE;
    const uint32_t w = input.frame.width, h = input.frame.height;
    testing::TestGpuTexture base(device(), usage, w, h);
    testing::TestGpuTexture layer(device(), usage, w, h);
    // The split is requested by naming the textures it should write: the base always, and either
    // the bloom or the model layer depending on the flag.
    settings.base_output = base.get();
    (bloom_layer ? settings.bloom_layer_output : settings.model_layer_output) = layer.get();
    // Needed only as the pixel argument of apply(); the results are taken from the textures.
    std::vector<uint8_t> rgba = input.rgba;
    if (!shared_effects().apply(device(), input.frame, rgba, settings)) {
      // ASSERT macros cannot be used in a function that returns a value, so the failure is
      // recorded and empty planes are returned.
      ADD_FAILURE() << shared_effects().status();
      return {};
    }
    // The textures are read here because both are released when this function returns.
    return {testing::read_gpu_texture(device(), base.get(), w, h),
            testing::read_gpu_texture(device(), layer.get(), w, h)};
  }
};

TEST_F(ImageLayerSplitTest, BloomLightGoesToItsLayerAndTheFrameKeepsItsColourFromBefore) {
  const EffectsTestFrame input = mixed_tag_frame(16, 16, 2, 5);
  GpuEffectSettings settings;
  settings.bloom_model = 3;
  settings.bloom_world = 2;
  // The CPU bloom supplies the reference: input.rgba is the picture before it and `glow` the
  // picture after it.
  std::vector<uint8_t> glow = input.rgba;
  BloomPass bloom;
  bloom.apply(3, 2, input.frame, glow, nullptr);
  // Nothing changes the frame after bloom: every pixel is the bloom's own.
  std::vector<uint8_t> base = input.rgba, light = glow;
  // Goes in with the pictures before and after bloom, and the final frame as the third. It
  // rewrites the first two in place into the base and the light layer.
  split_bloom_layer(base, light, glow, nullptr);
  ASSERT_NE(light, std::vector<uint8_t>(light.size(), 0));
  const Planes planes = run_split(input, settings, true);
  EXPECT_EQ(effects_difference(base, planes.base, 16, 0), "");
  // The base holds colours from before bloom and has to match exactly, while the light may differ
  // by 2, the same margin as in bloom_case.
  EXPECT_EQ(effects_difference(light, planes.layer, 16, 2), "");
}

TEST_F(ImageLayerSplitTest, PixelsChangedAfterBloomStayInTheFrameWithoutLight) {
  const EffectsTestFrame input = mixed_tag_frame(16, 16, 1, 3);
  GpuEffectSettings settings;
  settings.bloom_world = 3;
  // Makes 11, type 2 at quality 3 in the packing of anti_aliasing_case.
  settings.aa = 2 * 4 + 3;  // soft edge, after bloom
  const Planes planes = run_split(input, settings, true);
  // The GPU's own frame before the split: bloom and anti-aliasing without the layer.
  GpuEffectSettings unsplit = settings;
  std::vector<uint8_t> before(input.rgba.size()), after(input.rgba.size());
  // The run fills these with the pictures before and after bloom, so both vectors have to outlive
  // the call. Building the reference from the GPU's own planes takes rounding between CPU and GPU
  // out of it and allows a tolerance of 0.
  unsplit.split_base_out = &before;
  unsplit.split_glow_out = &after;
  const std::vector<uint8_t> frame = apply_effects(device(), input, unsplit);
  std::vector<uint8_t> base = before, light = after;
  split_bloom_layer(base, light, frame, nullptr);
  size_t changed = 0;
  for (size_t i = 0; i < frame.size(); i += 4) {
    // Compares red, green and blue only. Where the final frame still equals the picture after
    // bloom, nothing came later and the light stays; otherwise anti-aliasing touched the pixel and
    // its light has to be cleared.
    if (std::equal(frame.begin() + i, frame.begin() + i + 3, after.begin() + i)) continue;
    ++changed;
    std::fill_n(light.begin() + i, 4, 0);  // the GPU layer is transparent there
  }
  // With no changed pixel the test would repeat the previous one and say nothing about stages
  // after bloom.
  ASSERT_GT(changed, 0u) << "anti-aliasing changes nothing after bloom";
  EXPECT_EQ(effects_difference(base, planes.base, 16, 0), "");
  EXPECT_EQ(effects_difference(light, planes.layer, 16, 0), "");
}

TEST_F(ImageLayerSplitTest, ModelPixelsGoToTheirLayerAndTheFrameFillsThemFromANeighbour) {
  const EffectsTestFrame input = mixed_tag_frame(16, 16, 2, 9);
  const SurfaceBuffer surfaces = image_test_surfaces(input.frame);
  GpuEffectSettings settings;
  // No effect level is set in this test, so the split works on the input colours, and the CPU
  // layer can be built straight from input.rgba.
  settings.model_surfaces = &surfaces;
  app::ModelLayerPlanes expected;
  ASSERT_TRUE(app::build_model_layer(input.frame, input.rgba, {&surfaces, 0, 0}, expected));
  // The CPU layer marks non-model pixels with alpha 0 and leaves their colour; the GPU layer
  // writes them transparent black.
  for (size_t i = 0; i < expected.models.size(); i += 4)
    if (expected.models[i + 3] == 0) std::fill_n(expected.models.begin() + i, 4, 0);
  const Planes planes = run_split(input, settings, false);
  EXPECT_EQ(effects_difference(expected.models, planes.layer, 16, 0), "");
  // The base matters as much as the layer: it shows that the pixels the models leave behind are
  // filled from the same neighbours as on the CPU.
  EXPECT_EQ(effects_difference(expected.base, planes.base, 16, 0), "");
}

}  // namespace
}  // namespace zorvane::render::test
