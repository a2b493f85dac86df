// The environment, shadow and fog stages of the effects kernel against their CPU twins on 16x16
// frames mixing every tag: the environment pass and its surface reflection against
// `apply_environment` (float stages, within 2 per channel), the shadows against
// `apply_shadow_mask` (exact) or, for a mask of another resolution, against the bilinear rule the
// stage follows, and the fog against a reference written from its rule (within 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/window/shadow_mask_stage.h"
#include "render/environment/environment_pass.h"
#include "render/scene/gpu_environment_settings.h"
#include "render/software/surface_buffer.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

// Classes 0 to 7 by palette index; a horizon a third of the way down the 8 logical rows.
EnvironmentEffects base_environment() {
  EnvironmentEffects e;
  // The factor 5 shares no divisor with 8, so eight neighbouring indices within a run of sixteen
  // meet all eight classes, and i / 16 shifts the pattern from one run to the next. Index 3 gets
  // 15 % 8 = 7. Index 16 gets 81 % 8 = 1, where without the shift it would repeat the 0 of index
  // 0.
  for (size_t i = 0; i < 256; ++i) e.regions[i] = static_cast<int32_t>((i * 5 + i / 16) % 8);
  e.horizon_offset = 2.5F;
  e.horizon_slope = 0.04F;
  e.phase = 2.25F;
  // The components differ in size and sign, so that swapped axes or a lost sign can show up in the
  // comparison.
  e.ground_scroll = {37, -12};
  return e;
}

// One run of the environment pass: `change` edits the settings from base_environment() and `scale`
// goes to the frame. Frames stay 16x16, so scale 2 gives 8 logical rows and scale 1 gives 16,
// which is why the scale 1 cases set a horizon of their own.
struct EnvironmentCase {
  const char* name;
  uint32_t scale = 2;
  // The test calls this without a null check, so an entry has to set it; calling an empty
  // std::function throws.
  std::function<void(EnvironmentEffects&)> change;
};

const EnvironmentCase kEnvironmentCases[] = {
    {.name = "31 a scroll fraction alone only resamples the layer",
     .change =
         [](EnvironmentEffects& e) {
           e.layer_shift = {0.3F, -0.45F};
         }},
    {.name = "31 surfaces by class, ripples, the ground gradient",
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 1;
           e.variant = 2;
           e.ground_class = 2;
           e.horizon_class = 3;
           e.horizon_blend = 1;
           e.horizon_colour_top = {20, 60, 200};
           e.horizon_colour_bottom = {90, 140, 230};
         }},
    {.name = "31 a forced material keeps unclassified pixels far from the gradient",
     .scale = 1,
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 3;
           e.ground_class = 2;
           e.horizon_class = 4;
           e.horizon_blend = 1;
           // With 16 logical rows at scale 1, row 5 puts the horizon at the same 5/16 of the
           // height as 2.5 does on 8 rows.
           e.horizon_offset = 5;
           e.horizon_colour_top = {40, 40, 40};
           e.horizon_colour_bottom = {200, 200, 200};
         }},
    {.name = "31 water kind with wind, drifting clouds, negative shift",
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 6;
           e.variant = 1;
           e.style = 1;
           e.motion = 1;
           e.layer_shift = {-0.4F, 0.3F};
         }},
    {.name = "31 and 41 water kind mirrored, swirling dusk sky",
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 6;
           e.style = 2;
           e.motion = 2;
           e.water_reflections = true;
         }},
    {.name = "31 and 41 metal kind, strong tinted mirror, pulse",
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 8;
           e.variant = 3;
           e.style = 3;
           // The opposite sign of the base slope, so the horizon tilts the other way here.
           e.horizon_slope = -0.03F;
           e.water_reflections = true;
         }},
    {.name = "31 and 41 ice kind, strong mirror, night sky",
     .scale = 1,
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 7;
           e.style = 4;
           e.horizon_offset = 6;
           e.water_reflections = true;
         }},
    {.name = "31 and 41 per-class water with its calm mirror",
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 1;
           e.style = 1;
           e.water_reflections = true;
         }},
    {.name = "31 noise surface kind", .change = [](EnvironmentEffects& e) { e.kind = 9; }},
    {.name = "31 lava kind on a level horizon with its ground class",
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 10;
           e.ground_class = 5;
           e.horizon_slope = 0;
           // base_environment() leaves the gain alone, so a lava case that should show its colours
           // has to raise it itself.
           e.gain = 0.8F;
         }},
    {.name = "31 lava at the settings' default brightness of 0 comes out black",
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 10;
           e.ground_class = 3;
           e.horizon_offset = 1;
           // Black still differs from the colours of the input frame, so the check that the case
           // changes something holds here too.
           e.gain = 0;
         }},
};

// googletest finds this function by argument-dependent lookup and uses it to print the parameter
// of a failed test. Without it the struct would be dumped as raw bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* out) {
  *out << c.name;
}

// Besides the TEST_P cases this fixture also carries plain TEST_F tests for shadows, reflections
// and fog. GetParam() holds a value only inside TEST_P, so those tests must not call it and loop
// over their own tables instead.
class EnvironmentStageParityTest : public testing::GpuDeviceTest,
                                   public ::testing::WithParamInterface<EnvironmentCase> {};

// A frame with every tag, a third of its pixels on background layer 2.
EffectsTestFrame environment_frame(uint32_t scale) {
  EffectsTestFrame input = mixed_tag_frame(16, 16, scale, 7);
  // Indices 0, 3, 6 up to 255 are overwritten, 86 of the 256 pixels. As 16 is not a multiple of 3,
  // the columns that are hit move from row to row instead of forming vertical stripes.
  for (size_t i = 0; i < input.frame.layer_tags.size(); i += 3) input.frame.layer_tags[i] = 2;
  return input;
}

TEST_P(EnvironmentStageParityTest, MatchesApplyEnvironment) {
  const EnvironmentCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const EffectsTestFrame input = environment_frame(c.scale);
  EnvironmentEffects e = base_environment();
  c.change(e);
  GpuEffectSettings settings;
  fill_environment_settings(e, settings);
  // The CPU pass works in place, so it gets a copy and input.rgba stays intact as the source of
  // both GPU runs.
  std::vector<uint8_t> expected = input.rgba;
  apply_environment(e, input.frame, expected, nullptr);
  // If the CPU pass left the frame alone, a GPU stage that did nothing would pass as well, so such
  // a case is stopped here.
  ASSERT_NE(expected, input.rgba) << "the case changes nothing";
  EXPECT_EQ(effects_float_difference(expected, apply_effects(device(), input, settings), 16, 2),
            "");
  EXPECT_EQ(
      effects_float_difference(expected, apply_effects_resident(device(), input, settings), 16, 2),
      "");
}

// Test names may hold only letters, digits and underscores, so the index is used and the readable
// name comes from PrintTo and SCOPED_TRACE. Inserting an entry in the middle of the table
// renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Stages, EnvironmentStageParityTest, ::testing::ValuesIn(kEnvironmentCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- Shadows.

std::vector<uint8_t> shadow_test_mask(uint32_t width, uint32_t height) {
  // Mixes no shadow, full shadow and values between. The test for 7 comes first, so index 77, a
  // multiple of both, gets 0 and not 255. Index 11 gets 255 and index 1 gets 37 + 11 = 48; larger
  // results wrap to a byte.
  std::vector<uint8_t> mask(size_t{width} * height);
  for (size_t i = 0; i < mask.size(); ++i)
    mask[i] = i % 7 == 0 ? 0 : i % 11 == 0 ? 255 : static_cast<uint8_t>(i * 37 + 11);
  return mask;
}

// The bilinear rule of a mask at another resolution than the frame (num : den texels a pixel).
void bilinear_shadow_reference(const Framebuffer& f, std::vector<uint8_t>& rgba,
                               const std::vector<uint8_t>& mask, uint32_t mw, uint32_t mh,
                               uint32_t first_row, uint32_t num, uint32_t den) {
  // Reads one texel of a row-major mask without a bounds check; the clamps on sx, sy, x1 and y1
  // below keep the coordinates inside.
  const auto texel = [&](int x, int y) { return static_cast<float>(mask[size_t(y) * mw + x]); };
  for (uint32_t y = first_row; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const uint8_t tag = f.layer_tags[size_t{y} * f.width + x];
      // Tags 0, 2, 4 and 5 receive shadow; pixels with another tag keep their colour even under a
      // dark texel.
      if (tag != 0 && tag != 2 && tag != 4 && tag != 5) continue;
      const uint32_t ry = y - first_row;
      // Integer division finds the texel under the pixel, and pixels beyond the mask stay
      // unshadowed rather than repeating its edge. At 1 : 2 with a mask 8 wide, x = 15 gives 7 and
      // is still inside. den must not be 0; the test sends its 0 : 0 case to the CPU function
      // instead.
      if (x * num / den >= mw || ry * num / den >= mh) continue;
      // Maps pixel centres to texel centres. At 1 : 2, x = 3 gives 3.5 / 2 - 0.5 = 1.25, a quarter
      // of the way from texel 1 to texel 2, and x = 0 gives -0.25, which is clamped to 0. At 2 :
      // 1, x = 0 gives 0.5, the mean of the first two texels.
      const float sx = std::clamp((x + 0.5F) * num / den - 0.5F, 0.0F, mw - 1.0F);
      const float sy = std::clamp((ry + 0.5F) * num / den - 0.5F, 0.0F, mh - 1.0F);
      const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      // On the last column or row the neighbour is the texel itself, so the blend stays within the
      // mask.
      const int x1 = std::min<int>(x0 + 1, mw - 1), y1 = std::min<int>(y0 + 1, mh - 1);
      const float fx = sx - x0, fy = sy - y0;
      const float top = texel(x0, y0) + (texel(x1, y0) - texel(x0, y0)) * fx;
      const float bottom = texel(x0, y1) + (texel(x1, y1) - texel(x0, y1)) * fx;
      // Rounded half up to a whole byte before use, so the darkening below is pure integer
      // arithmetic, like that of a mask read directly.
      const auto m = static_cast<uint32_t>(std::floor(top + (bottom - top) * fy + 0.5F));
      uint8_t* p = rgba.data() + (size_t{y} * f.width + x) * 4;
      // The division truncates: a channel of 200 under a mask of 48 becomes 200 * 207 / 255 = 162.
      // A mask of 0 leaves the channel as it was, 255 makes it black, and alpha is not touched.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * (255 - m) / 255);
    }
  }
}

// One mask and its placement. num : den is the number of mask texels a frame pixel spans; equal
// values, 0 : 0 included, choose the CPU function as the reference, and unequal ones choose the
// bilinear rule.
struct ShadowCase {
  const char* name;
  uint32_t mask_width, mask_height, first_row, num, den;
  bool before_style = false;
};

// The first, third and fourth masks end exactly at the frame's edges, for example 8x7 at 1 : 2
// covers 16x14 pixels from row 2. The 11x9 mask stops short, so columns 11 to 15 and rows 14 and
// 15 have to stay unshadowed.
const ShadowCase kShadowCases[] = {
    {"15 a mask of the frame's size below row 3", 16, 13, 3, 0, 0},
    {"15 a narrower one-to-one mask, applied before the styles", 11, 9, 5, 4, 4, true},
    {"15 a mask at half resolution, sampled bilinearly", 8, 7, 2, 1, 2},
    {"15 a mask at two texels a pixel", 32, 20, 6, 2, 1},
};

TEST_F(EnvironmentStageParityTest, ShadowsMatchTheCpuMaskOrTheBilinearRule) {
  for (const ShadowCase& c : kShadowCases) {
    SCOPED_TRACE(c.name);
    const EffectsTestFrame input = mixed_tag_frame(16, 16, 2, 11);
    const std::vector<uint8_t> mask = shadow_test_mask(c.mask_width, c.mask_height);
    GpuEffectSettings s;
    // The settings hold a bare pointer, so `mask` has to outlive both GPU runs below.
    s.shadow_mask = mask.data();
    s.shadow_mask_size = mask.size();
    s.shadow_width = c.mask_width;
    s.shadow_height = c.mask_height;
    s.shadow_y = static_cast<int32_t>(c.first_row);
    s.shadow_scale_num = c.num;
    s.shadow_scale_den = c.den;
    s.shadows_before_style = c.before_style;
    std::vector<uint8_t> expected = input.rgba;
    if (c.num == c.den) {
      app::apply_shadow_mask(input.frame, expected, mask,
                             {c.mask_width, c.mask_height, c.first_row, c.num, c.den});
    } else {
      bilinear_shadow_reference(input.frame, expected, mask, c.mask_width, c.mask_height,
                                c.first_row, c.num, c.den);
    }
    ASSERT_NE(expected, input.rgba);
    // This checks the reference, not the GPU. The exact comparisons that follow then carry the
    // same guarantee over to both GPU paths.
    for (size_t i = 0; i < size_t{16} * 4 * c.first_row; ++i)
      ASSERT_EQ(expected[i], input.rgba[i]) << "rows above the mask are never shadowed";
    EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, s), 16, 0), "");
    EXPECT_EQ(effects_difference(expected, apply_effects_resident(device(), input, s), 16, 0), "");
  }
}

// A resident mask, as one u32 a texel or as bytes in rows padded to four, shadows as the same
// bytes on the CPU do.
TEST_F(EnvironmentStageParityTest, ResidentShadowMasksMatchTheCpuMask) {
  // A width of 13 is no multiple of four, so padded rows take 16 bytes with 3 unused. With a width
  // of 12 or 16 the padded and the tight layout would be the same and the stride would go
  // untested.
  constexpr uint32_t kWidth = 13, kHeight = 11, kRow = 2;
  const EffectsTestFrame input = mixed_tag_frame(16, 16, 2, 19);
  const std::vector<uint8_t> mask = shadow_test_mask(kWidth, kHeight);
  std::vector<uint8_t> expected = input.rgba;
  app::apply_shadow_mask(input.frame, expected, mask, {kWidth, kHeight, kRow, 1, 1});
  // A stride of 0 stands for one u32 a texel; otherwise it is the length of a byte row, here (13 +
  // 3) & ~3 = 16.
  for (const uint32_t stride : {0u, (kWidth + 3) & ~3u}) {
    SCOPED_TRACE(stride == 0 ? "one u32 a texel" : "padded byte rows");
    std::vector<uint8_t> bytes;
    if (stride == 0) {
      bytes.resize(mask.size() * 4, 0);
      // The value goes into the first of four bytes, the low byte of a little-endian u32, and the
      // other three stay 0.
      for (size_t i = 0; i < mask.size(); ++i) bytes[i * 4] = mask[i];
    } else {
      bytes.resize(size_t{stride} * kHeight, 0);
      for (uint32_t y = 0; y < kHeight; ++y)
        std::copy_n(&mask[size_t{y} * kWidth], kWidth, &bytes[size_t{y} * stride]);
    }
    testing::TestGpuBuffer buffer(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                  static_cast<uint32_t>(bytes.size()));
    testing::upload_to_gpu(device(), buffer.get(), bytes);
    GpuEffectSettings s;
    // Only the buffer's handle is passed on, so `buffer` has to live until both runs of this
    // iteration are done.
    s.resident_shadow = {device(), buffer.get(), kWidth, kHeight, stride};
    s.shadow_width = kWidth;
    s.shadow_height = kHeight;
    s.shadow_y = kRow;
    EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, s), 16, 0), "");
    EXPECT_EQ(effects_difference(expected, apply_effects_resident(device(), input, s), 16, 0), "");
  }
}

// ---- Reflections (stage 30; no CPU twin: the reference follows the stage's rule).

constexpr uint32_t kMirrorWidth = 12, kMirrorHeight = 10, kMirrorRow = 4;

// Reflection texels: colour from the position, flags 255 (models), 254 (water) and 0 in turn.
std::vector<uint32_t> reflection_texels() {
  std::vector<uint32_t> texels(size_t{kMirrorWidth} * kMirrorHeight);
  const uint32_t flags[3] = {255, 254, 0};
  // Red is the lowest byte and the flag the highest. Texel 0 is red 7, green 90, blue 200 with
  // flag 255. The width of 12 is a multiple of 3, so a flag fills whole columns: 0, 3, 6 and 9 are
  // models, 1, 4, 7 and 10 water.
  for (uint32_t i = 0; i < texels.size(); ++i)
    texels[i] = ((i * 29 + 7) & 0xFF) | (((i * 53 + 90) & 0xFF) << 8) |
                (((i * 17 + 200) & 0xFF) << 16) | (flags[i % 3] << 24);
  return texels;
}

// Model pixels with a surface sample mirror texels flagged 255, weighted by the strength and,
// unless at full strength, by how far the surface turns away from the viewer.
void model_reflection_reference(const Framebuffer& f, const SurfaceBuffer& surfaces,
                                std::vector<uint8_t>& rgba, uint32_t strength, bool full) {
  const std::vector<uint32_t> texels = reflection_texels();
  for (uint32_t y = kMirrorRow; y < kMirrorRow + kMirrorHeight && y < f.height; ++y) {
    for (uint32_t x = 0; x < kMirrorWidth; ++x) {
      const size_t i = size_t{y} * f.width + x;
      const uint8_t tag = f.layer_tags[i];
      const SurfaceSample& sample = surfaces.samples[i];
      // A sample counts only if it was written, still belongs to the palette index now in the
      // pixel and has a positive fourth attribute. The negated comparison rejects NaN along with
      // zero and negative values.
      if ((tag != 0 && tag != 4) || sample.written == 0 || sample.index != f.pixels[i] ||
          !(sample.attributes[3] > 0))
        continue;
      const uint32_t texel = texels[size_t{y - kMirrorRow} * kMirrorWidth + x];
      // The strength is a percentage: 60 gives 60 * 255 / 100 = 153. Texels with another flag get
      // weight 0.
      const uint32_t w0 = texel >> 24 == 255 ? strength * 255 / 100 : 0;
      uint32_t w = w0;
      if (!full && w0 > 0) {
        // Edge-on surfaces mirror most. From w0 = 153, a z of 1 or -1 leaves 153 * 0.08, rounded
        // to 12, while a z of 0 gives the whole 153, which the cap brings down to 77.
        const float facing = 1.0F - std::clamp(std::abs(sample.attributes[2]), 0.0F, 1.0F);
        w = std::min<uint32_t>(
            static_cast<uint32_t>(std::nearbyint(w0 * (0.08F + 0.92F * std::pow(facing, 5.0F)))),
            77);
      }
      for (uint32_t k = 0; k < 3; ++k) {
        uint8_t& c = rgba[i * 4 + k];
        // Adding 127 rounds to the nearest value, and a weight of 0 returns the channel exactly.
        // Texel 200 over 40 with weight 77 gives (15400 + 7120 + 127) / 255 = 88.
        c = static_cast<uint8_t>((((texel >> (8 * k)) & 0xFF) * w + c * (255 - w) + 127) / 255);
      }
    }
  }
}

SurfaceBuffer reflection_surfaces(const Framebuffer& f) {
  SurfaceBuffer surfaces;
  surfaces.resize(f.width, f.height);
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const size_t i = size_t{y} * f.width + x;
      if (i % 5 == 0) continue;  // no sample
      // Runs from -1 to 1 in steps of 0.25, so both signs and the full range of the view falloff
      // occur.
      const float z = static_cast<float>(i % 9) / 4.0F - 1.0F;
      const float depth = i % 13 == 0 ? 0.0F : 3.0F;
      // An index one too high, wrapping from 255 to 0, never equals the pixel's own, so these
      // samples must be ignored, as must those with a depth of 0.
      const uint8_t index = i % 17 == 0 ? static_cast<uint8_t>(f.pixels[i] + 1) : f.pixels[i];
      surfaces.write(x, y, {0.2F, -0.3F, z, depth}, index);
    }
  }
  return surfaces;
}

TEST_F(EnvironmentStageParityTest, ModelReflectionsFollowTheirRule) {
  const EffectsTestFrame input = mixed_tag_frame(16, 16, 2, 17);
  const SurfaceBuffer surfaces = reflection_surfaces(input.frame);
  const std::vector<uint32_t> texels = reflection_texels();
  testing::TestGpuBuffer buffer(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                static_cast<uint32_t>(texels.size() * 4));
  testing::upload_to_gpu(device(), buffer.get(),
                         {reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4});
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full strength" : "with the view falloff and its cap");
    GpuEffectSettings s;
    // The last value is the row length in bytes, four for each of the 12 texels.
    s.resident_reflection = {device(), buffer.get(), kMirrorWidth, kMirrorHeight, kMirrorWidth * 4};
    s.reflection_row = kMirrorRow;
    s.reflection_strength = 60;
    s.full_strength_reflection = full;
    s.model_surfaces = &surfaces;
    std::vector<uint8_t> expected = input.rgba;
    model_reflection_reference(input.frame, surfaces, expected, 60, full);
    ASSERT_NE(expected, input.rgba);
    EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, s), 16, 0), "");
  }
}

TEST_F(EnvironmentStageParityTest, EnvironmentReflectionReplacesFlaggedWater) {
  const EffectsTestFrame input = environment_frame(2);
  const std::vector<uint32_t> texels = reflection_texels();
  testing::TestGpuBuffer buffer(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                static_cast<uint32_t>(texels.size() * 4));
  testing::upload_to_gpu(device(), buffer.get(),
                         {reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4});
  EnvironmentEffects e = base_environment();
  e.kind = 7;
  GpuEffectSettings s;
  fill_environment_settings(e, s);
  s.resident_reflection = {device(), buffer.get(), kMirrorWidth, kMirrorHeight, kMirrorWidth * 4};
  s.reflection_row = kMirrorRow;
  s.environment_owns_reflection = true;
  std::vector<uint8_t> expected = input.rgba;
  // The environment is drawn first and the mirror texels then overwrite it, without weighting; the
  // other order would lose them under the environment's water.
  apply_environment(e, input.frame, expected, nullptr);
  const Framebuffer& f = input.frame;
  for (uint32_t y = kMirrorRow; y < kMirrorRow + kMirrorHeight; ++y) {
    for (uint32_t x = 0; x < kMirrorWidth; ++x) {
      const size_t i = size_t{y} * f.width + x;
      const uint32_t texel = texels[size_t{y - kMirrorRow} * kMirrorWidth + x];
      const int32_t cls = e.regions[f.pixels[i]];
      // Replaced are pixels on layer 2 whose palette index has a class from 1 to 5 and whose texel
      // is flagged as water. Everything else keeps the environment's colour.
      if (f.layer_tags[i] != 2 || cls < 1 || cls > 5 || texel >> 24 != 254) continue;
      for (uint32_t k = 0; k < 3; ++k)
        expected[i * 4 + k] = static_cast<uint8_t>((texel >> (8 * k)) & 0xFF);
    }
  }
  EXPECT_EQ(effects_float_difference(expected, apply_effects(device(), input, s), 16, 2), "");
  EXPECT_EQ(effects_float_difference(expected, apply_effects_resident(device(), input, s), 16, 2),
            "");
  // Fused into the environment pass, the same picture.
  setenv("ZORVANE_TEST_FUSE_ENVIRONMENT_REFLECTION", "1", 1);
  SdlGpuEffects fused;
  unsetenv("ZORVANE_TEST_FUSE_ENVIRONMENT_REFLECTION");
  EXPECT_EQ(effects_float_difference(expected, apply_effects(device(), input, s, fused), 16, 2),
            "");
  EXPECT_EQ(
      effects_float_difference(expected, apply_effects_resident(device(), input, s, fused), 16, 2),
      "");
}

// ---- Fog.

float fog_linear(float c) {
  // The sRGB decoding curve, with its straight part near black. The two parts meet at 0.04045 /
  // 12.92 = 0.00313, the threshold that fog_srgb uses for the way back.
  return c <= 0.04045F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
}
float fog_srgb(float c) {
  return c <= 0.0031308F ? c * 12.92F : 1.055F * std::pow(c, 1.0F / 2.4F) - 0.055F;
}

TEST_F(EnvironmentStageParityTest, FogFollowsItsRule) {
  const EffectsTestFrame input = mixed_tag_frame(16, 16, 2, 13);
  std::vector<float> fog(size_t{16} * 16 * 4);
  for (size_t i = 0; i < 256; ++i) {
    // The first three floats are light to add and the fourth is the share of the scene that
    // remains, from 1.0 down to 0.2. The periods 5, 3, 7 and 9 keep the channels from moving
    // together, so a mixed-up channel can show.
    fog[i * 4 + 0] = static_cast<float>(i % 5) * 0.05F;
    fog[i * 4 + 1] = static_cast<float>(i % 3) * 0.11F;
    fog[i * 4 + 2] = static_cast<float>(i % 7) * 0.09F;
    fog[i * 4 + 3] = 1.0F - static_cast<float>(i % 9) * 0.1F;
  }
  testing::TestGpuBuffer buffer(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                static_cast<uint32_t>(fog.size() * 4));
  testing::upload_to_gpu(device(), buffer.get(),
                         {reinterpret_cast<const uint8_t*>(fog.data()), fog.size() * 4});
  GpuEffectSettings s;
  s.volumetric = {device(), buffer.get(), 16, 16};
  std::vector<uint8_t> expected = input.rgba;
  for (size_t i = 0; i < 256; ++i) {
    uint8_t* p = expected.data() + i * 4;
    // Pixels with tag 1 and fully transparent ones take no fog.
    if (input.frame.layer_tags[i] == 1 || p[3] == 0) continue;
    for (size_t k = 0; k < 3; ++k) {
      // Fog mixes in linear light. At i = 1 the red values are 0.05 added and 0.9 kept, so red 255
      // becomes 0.95 linear and returns as 249, while red 0 becomes 0.05 and returns as 63.
      const float lit =
          std::clamp(fog_linear(p[k] / 255.0F) * fog[i * 4 + 3] + fog[i * 4 + k], 0.0F, 1.0F);
      p[k] = static_cast<uint8_t>(std::lround(std::clamp(fog_srgb(lit), 0.0F, 1.0F) * 255.0F));
    }
  }
  ASSERT_NE(expected, input.rgba);
  EXPECT_EQ(effects_float_difference(expected, apply_effects(device(), input, s), 16, 1), "");
  EXPECT_EQ(effects_float_difference(expected, apply_effects_resident(device(), input, s), 16, 1),
            "");
}

}  // namespace
}  // namespace zorvane::render::test
