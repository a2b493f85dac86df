// The enhanced backdrop of the environment stage against `apply_environment`: every projection
// code (the panoramas with their wrap seams, the ellipse windows, the sheared plane, the face and
// cloud-limb atlases, the kept sprites and moons, the sky and ground disc), each light style,
// ramp and moon mode, the sky motions, the haze and the palette tints, on a small picture made
// here and on pictures of the demo resources. The stage works in single precision like the CPU
// but takes sin and cos from the device: within 2 per channel, with the largest difference and
// the count of differing pixels printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "render/backdrops/backdrop_atlases.h"
#include "render/backdrops/enhanced_backdrop_library.h"
#include "render/environment/environment_pass.h"
#include "render/environment/environment_pixels.h"
#include "render/scene/gpu_environment_settings.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

// A 64 x 48 picture (its height splits in halves and thirds) whose channels run at different
// rates across it, so every blend and seam shows.
BackdropImage fixture_picture() {
  BackdropImage image;
  image.width = 64;
  image.height = 48;
  image.pixels.resize(size_t{64} * 48);
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      // Each channel wraps at 256 at its own pace. Pixel (1, 0) gets red 37, green 65 and blue 46,
      // while (0, 1) gets 11, 83 and 46.
      const uint32_t r = (x * 37 + y * 11) & 0xFF;
      const uint32_t g = (x * 5 + y * 23 + 60) & 0xFF;
      const uint32_t b = ((x ^ y) * 29 + 17) & 0xFF;
      // Red sits in the lowest byte and alpha, fully opaque, in the highest, so pixel (1, 0) is
      // stored as 0xFF2E4125.
      image.pixels[size_t{y} * 64 + x] = r | (g << 8) | (b << 16) | 0xFF000000u;
    }
  }
  image.seal_for_upload();
  return image;
}

// Names the source in a table row without loading it; picture() makes or fetches the image when a
// test first asks.
enum class Picture { kFixture, kDemoPanorama, kDemoMoons, kDemoOrbital };

// The demo's pictures, decoded once for the process.
EnhancedBackdropLibrary& demo_library() {
  // Never deleted, so references into the library stay valid until the process ends, whatever
  // order other statics are destroyed in.
  static EnhancedBackdropLibrary* library = new EnhancedBackdropLibrary;
  return *library;
}

// Returns a reference whose address the test stores in its settings, so whatever stands behind it
// must outlive the call. That is why the fixture and the atlases are function statics.
const BackdropImage& picture(Picture which) {
  static const BackdropImage fixture = fixture_picture();
  switch (which) {
    case Picture::kDemoPanorama:
      return demo_library().get_backdrop(0);
    case Picture::kDemoMoons: {
      static MoonLandscapeAtlas atlas;
      return atlas.image(demo_library().get_backdrop(6), demo_library().get_backdrop(33),
                         {300, 300, 900, 900});
    }
    case Picture::kDemoOrbital: {
      static OrbitalBackdropAtlas atlas;
      return atlas.image(demo_library().get_backdrop(4), demo_library().get_backdrop(35), false);
    }
    case Picture::kFixture:
      // The fixture leaves the switch and meets the return below, which also gives the function a
      // result for a value outside the enum.
      break;
  }
  return fixture;
}

// Classes 0 to 7 by palette index; the horizon 24 rows down, tilted; no surface colouring, so
// only the backdrop changes pixels unless a case asks for more.
EnvironmentEffects backdrop_environment() {
  EnvironmentEffects e;
  // 5 and 8 share no factor, so any eight neighbouring indexes within a run of 16 cover all eight
  // classes. The i / 16 term shifts the pattern from run to run: index 0 has class 0, index 1
  // class 5, index 16 class 1.
  for (size_t i = 0; i < 256; ++i) e.regions[i] = static_cast<int32_t>((i * 5 + i / 16) % 8);
  e.horizon_offset = 24;
  e.horizon_slope = 0.05F;
  e.phase = 2.25F;
  e.style = 1;
  // The fourth number is the projection code that the case names speak of. It is 1 here, and cases
  // for other codes replace it.
  e.descriptor = {1.0F / 96, 1.0F / 40, 0.1F, 1};
  e.scroll = 0.3F;
  e.gain = 1;
  e.tints = {{{0.05F, 0.02F, 0.1F, 0.9F}, {0.1F, 0.05F, 0.0F, 0.7F}}};
  return e;
}

// Ramp entries: bright to dark, warm in 1-7 and cool in 8-14.
void fill_ramp(EnvironmentEffects& e, uint32_t control) {
  for (uint32_t i = 1; i < 16; ++i) {
    // k falls from 240 at entry 1 to 30 at entry 15. Entry 1 becomes red 240, green 180, blue 80;
    // entry 8, with k = 135, becomes red 45, green 101, blue 135.
    const uint32_t k = 255 - i * 15;
    e.ramp[i] = i < 8 ? (k | ((k * 3 / 4) << 8) | ((k / 3) << 16))
                      : ((k / 3) | ((k * 3 / 4) << 8) | (k << 16));
  }
  // Entry 0 is no colour but the control word. Its low byte is 0, 1 or 2 in the cases here, and
  // the two bounded ramps pack two more numbers above it, such as 200 and 60.
  e.ramp[0] = control;
}

// A row states only what differs: change edits a fresh backdrop_environment() in place, so cases
// cannot affect each other.
struct BackdropCase {
  const char* name;
  Picture source = Picture::kFixture;
  uint32_t width = 64;  // square sizes of a power of two, as the other chain tests use
  uint32_t height = 64;
  // Frame pixels per logical pixel along each side. Width and height already include it, so 32 at
  // scale 2 is a logical picture of 16 by 16.
  uint32_t scale = 1;
  bool covers = true;  // false: the backdrop draws no pixel of the frame
  std::function<void(EnvironmentEffects&)> change;
};

// The test names come from the position in this table, so a row added in the middle renames all
// rows after it.
const BackdropCase kBackdropCases[] = {
    {.name = "code 0: the panorama above the horizon, the sky class anywhere",
     .change = [](EnvironmentEffects& e) { e.descriptor[3] = 0; }},
    {.name = "code 1 on a level horizon without motion, across the wrap seam",
     .change =
         [](EnvironmentEffects& e) {
           // With slope and scroll at 0 and no motion, the offset of 20 is the one shift this case
           // adds.
           e.horizon_slope = 0;
           e.scroll = 0;
           e.backdrop_x_offset = 20;
         }},
    {.name = "code 1 with kept ellipses, drifting, streak style",
     .change =
         [](EnvironmentEffects& e) {
           e.shapes = {{{-20, 20, 10, 8}, {25, 40, 6, 12}}};
           e.motion = 1;
           e.style = 2;
           e.descriptor[1] = 1.0F / 90;
         }},
    {.name = "code 2 wrapping down and across, swirling, aurora, saturation ramp",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 80, 1.0F / 20, 0.0F, 2};
           e.scroll = 0;
           e.motion = 2;
           e.style = 3;
           fill_ramp(e, 2);
         }},
    {.name = "code 3 in an ellipse window, sunset, bounded luminance ramp",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 60, 1.0F / 50, 0.2F, 3};
           e.shapes = {{{5, 30, 30, 20}, {}}};
           e.style = 4;
           fill_ramp(e, (200u << 16) | (60u << 8) | 1u);
         }},
    {.name = "code 4 a sheared plane in a sheared ellipse, luminance ramp",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 70, 1.0F / 45, 0.05F, 4};
           e.shapes = {{{10, 30, 40, 25}, {0.2F, -0.1F, 3, -4}}};
           fill_ramp(e, 1);
         }},
    {.name = "code 5 the face discs and their tiles on a sheared layer",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor[3] = 5;
           // The first two numbers of the second shape are the shear. Their product is -0.005, so
           // the determinant 1 - (-0.005) = 1.005 is far from 0 and the layer can be inverted.
           e.shapes = {{{}, {0.05F, -0.1F, 128, 0}}};
           e.style = 2;
         }},
    {.name = "code 5 with a shear of determinant near 0 draws no disc",
     .covers = false,
     .change =
         [](EnvironmentEffects& e) {
           // The test also demands that the picture changes. No backdrop pixel is drawn here, so
           // the change has to come from the surface colouring that kind asks for.
           e.kind = 2;
           e.descriptor[3] = 5;
           // 1 - 2 * 0.49995 = 0.0001, a determinant so near 0 that the shear is treated as having
           // no inverse.
           e.shapes = {{{}, {2, 0.49995F, 128, 0}}};
         }},
    {.name = "code 6 kept sprites over the panorama, hazed and fading into the sky",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 90, 1.0F / 30, 0.1F, 6};
           e.shapes = {{{-15, 16, 22, 14}, {0.2F, 0.8F, -1, 0}}};
           fill_ramp(e, 0);
         }},
    {.name = "code 7 every class but the foreground's, two bodies lit from the side",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 90, 1.0F / 30, 0.1F, 7};
           e.shapes = {{{-24, 20, 12, 10}, {20, 44, 14, 9}}};
           e.motion = 2;
           fill_ramp(e, 1);
           // Must come after fill_ramp, which writes entries 0 to 15 and would overwrite it. The
           // same holds for every case below that sets entry 5 or 6.
           e.ramp[5] = 1;
         }},
    {.name = "code 8 the city's moons over any class, ramp walk of mode 1",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 90, 1.0F / 30, 0.1F, 8};
           e.shapes = {{{}, {24, 146, 0, 0}}};
           fill_ramp(e, 0);
           e.ramp[6] = 1;
         }},
    {.name = "code 8 the moons split by variant, ramp walk of mode 2, swirl",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 90, 1.0F / 30, 0.1F, 8};
           e.shapes = {{{}, {40, 176, 0, 0}}};
           e.motion = 2;
           e.style = 3;
           fill_ramp(e, 1);
           e.ramp[6] = 2;
         }},
    {.name = "code 9 the cloud limbs unsheared and repeating, limb colours",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor[3] = 9;
           // Both shear numbers are 0, which gives the unsheared form; the next case sets them to
           // 0.1 and 0.05 for the other form.
           e.shapes = {{{}, {0, 0, 200, 304}}};
           fill_ramp(e, 1);
         }},
    {.name = "code 9 the cloud limbs on a sheared layer",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor[3] = 9;
           e.shapes = {{{}, {0.1F, 0.05F, 110, 270}}};
           e.style = 4;
         }},
    {.name = "code 10 the sky and the ground disc, kept bodies, haze",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 64, 1.0F / 25, 0.4F, 10};
           e.shapes = {{{-30, 10, 9, 7}, {0.1F, 0.9F, -1, 0}}};
           e.horizon_offset = 16;
           e.motion = 1;
           fill_ramp(e, 0);
         }},
    {.name = "code 10 turned by the scroll, sky bodies without haze",
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 64, 1.0F / 25, 0.5F, 10};
           e.shapes = {{{-30, 10, 9, 7}, {30, 12, 8, 8}}};
           e.scroll = 37.6F;
           e.horizon_offset = 12;
           e.style = 2;
         }},
    {.name = "an unknown projection code samples the plain picture",
     .change = [](EnvironmentEffects& e) { e.descriptor[3] = 2.5F; }},
    {.name = "a brightness of 0 draws every backdrop pixel black",
     .change = [](EnvironmentEffects& e) { e.gain = 0; }},
    {.name = "at scale 2 beside the surface colours and a layer scroll",
     .width = 32,
     .height = 32,
     .scale = 2,
     .change =
         [](EnvironmentEffects& e) {
           e.kind = 1;
           // At scale 2 the picture has only 16 logical rows, so the usual horizon 24 rows down
           // would lie below it.
           e.horizon_offset = 10;
           e.layer_shift = {0.25F, -0.5F};
           e.gain = 1.3F;
         }},
    {.name = "demo panorama wrapping down and across, streaks, bounded ramp",
     .source = Picture::kDemoPanorama,
     .change =
         [](EnvironmentEffects& e) {
           e.descriptor = {1.0F / 128, 1.0F / 48, 0.3F, 2};
           e.style = 2;
           e.motion = 1;
           fill_ramp(e, (230u << 16) | (40u << 8) | 1u);
         }},
    {.name = "demo moon atlas: the city's moons with a lit tint",
     .source = Picture::kDemoMoons,
     .change =
         [](EnvironmentEffects& e) {
           // The projection and shapes of the first code 8 case above, now on a demo picture, with
           // ramp entry 5 set in place of entry 6.
           e.descriptor = {1.0F / 90, 1.0F / 30, 0.1F, 8};
           e.shapes = {{{}, {24, 146, 0, 0}}};
           fill_ramp(e, 0);
           e.ramp[5] = 1;
         }},
    {.name = "demo orbital atlas: the ground disc under the sky, hazed bodies",
     .source = Picture::kDemoOrbital,
     .change =
         [](EnvironmentEffects& e) {
           // The projection, shapes and horizon of the first code 10 case above, here without
           // motion or ramp and with style 3.
           e.descriptor = {1.0F / 64, 1.0F / 25, 0.4F, 10};
           e.shapes = {{{-30, 10, 9, 7}, {0.1F, 0.9F, -1, 0}}};
           e.horizon_offset = 16;
           e.style = 3;
         }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BackdropCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const BackdropCase& c, std::ostream* out) {
  *out << c.name;
}

// Two pixels in three on background layer 2, the rest on every other tag.
EffectsTestFrame backdrop_frame(const BackdropCase& c) {
  EffectsTestFrame input = mixed_tag_frame(c.width, c.height, c.scale, 23);
  // Pixels 0, 3, 6 and so on keep their hashed tag from 0 to 5, so a few of them are on layer 2 as
  // well.
  for (size_t i = 0; i < input.frame.layer_tags.size(); ++i)
    if (i % 3 != 0) input.frame.layer_tags[i] = 2;
  return input;
}

// How many background pixels the backdrop draws, by the CPU's own per-pixel rule.
size_t backdrop_pixels(const EnvironmentEffects& e, const Framebuffer& f) {
  size_t count = 0;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const size_t i = size_t{y} * f.width + x;
      uint8_t rgb[3];
      // The tag is tested first, so the CPU rule runs for background pixels only. It works on
      // logical positions, hence the conversion by scale. The colour it writes to rgb is dropped,
      // since only its yes or no counts here.
      if (f.layer_tags[i] == 2 && draw_backdrop_pixel(e, logical_pixel(x, y, f.width, f.scale),
                                                      e.regions[f.pixels[i]], rgb))
        ++count;
    }
  }
  return count;
}

// The largest channel difference and the count of pixels that differ at all, printed.
uint32_t largest_difference(const char* road, const std::vector<uint8_t>& expected,
                            const std::vector<uint8_t>& actual) {
  uint32_t largest = 0;
  size_t differing = 0;
  // Stops at the end of the shorter picture. An empty one, which the apply helpers return after
  // recording a failure, therefore gives a difference of 0 here.
  for (size_t i = 0; i + 3 < expected.size() && i + 3 < actual.size(); i += 4) {
    uint32_t pixel = 0;
    // Taken as int, since 10 - 12 must give -2 before abs. A pixel counts by its worst channel, so
    // differences of 1, 0, 2 and 0 make it 2.
    for (size_t k = 0; k < 4; ++k)
      pixel = std::max<uint32_t>(pixel, std::abs(int{expected[i + k]} - int{actual[i + k]}));
    largest = std::max(largest, pixel);
    if (pixel != 0) ++differing;
  }
  std::printf("%s: largest difference %u, %zu of %zu pixels differ\n", road, largest, differing,
              expected.size() / 4);
  return largest;
}

// GpuDeviceTest is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class BackdropStageParityTest : public testing::GpuDeviceTest,
                                public ::testing::WithParamInterface<BackdropCase> {};

// Computes the expected picture once on the CPU, then compares it with both ways into the GPU
// effects: pixels handed over from memory, and a frame already in GPU textures and buffers.
TEST_P(BackdropStageParityTest, MatchesApplyEnvironment) {
  const BackdropCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const EffectsTestFrame input = backdrop_frame(c);
  const BackdropImage& image = picture(c.source);
  EnvironmentEffects e = backdrop_environment();
  c.change(e);
  // Set after the case's change, so the picture is always the one that source names.
  e.backdrop = &image;
  const size_t drawn = backdrop_pixels(e, input.frame);
  std::printf("%s: %ux%u picture, the backdrop draws %zu pixels\n", c.name, image.width,
              image.height, drawn);
  // Guards the case itself: if its geometry missed the frame, both sides would agree without the
  // projection ever being tried.
  if (c.covers) {
    ASSERT_GT(drawn, 0U) << "the case shows no backdrop";
  } else {
    ASSERT_EQ(drawn, 0U);
  }
  EnhancedBackdropUpload upload;
  GpuEffectSettings settings;
  fill_environment_settings(e, settings);
  // Follows fill_environment_settings so that filling cannot replace it. The upload stays in scope
  // through both GPU runs.
  settings.enhanced_backdrop = upload.picture(&image);
  std::vector<uint8_t> expected = input.rgba;
  apply_environment(e, input.frame, expected, nullptr);
  // Without this a stage that did nothing would pass whenever the CPU pass did nothing too.
  ASSERT_NE(expected, input.rgba) << "the case changes nothing";
  const std::vector<uint8_t> direct = apply_effects(device(), input, settings);
  EXPECT_LE(largest_difference("apply", expected, direct), 2U);
  EXPECT_EQ(effects_difference(expected, direct, c.width, 2), "");
  // Starts again from the untouched input, so a fault in the first run cannot carry over through
  // the pixels.
  const std::vector<uint8_t> resident = apply_effects_resident(device(), input, settings);
  EXPECT_LE(largest_difference("apply_resident", expected, resident), 2U);
  EXPECT_EQ(effects_difference(expected, resident, c.width, 2), "");
}

// GoogleTest allows only letters, digits and underscores in these names, which rules out the
// descriptive ones. The tests are case0, case1 and so on, and SCOPED_TRACE adds the description to
// a failure.
INSTANTIATE_TEST_SUITE_P(Stages, BackdropStageParityTest, ::testing::ValuesIn(kBackdropCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace zorvane::render::test
