// How the effects chain fails and recovers on the device: a bad frame fails only itself, entry
// checks leave the status alone, short planes are refused, the state goes with release_device,
// and a result kept on the GPU comes back through readback.
#include <gtest/gtest.h>

#include <climits>

#include "render/gpu/effects/sdl_gpu_effects.h"
#include "render/post/model_smoothing.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/render/gpu/effects/chain/screen_stage_reference.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

// Each test hands the chain a 16 x 16 mixed-tag frame, or a slightly broken copy of it, and looks
// at three things after the call: the boolean answer, the status text and the caller's bytes.
// Expected pictures are worked out on the CPU from the same input and compared with zero
// tolerance. Tests that read the status or release the device make a chain of their own, so
// nothing they leave behind reaches the shared chain, which serves only the dedither comparison.
class EffectsFaultsTest : public testing::GpuDeviceTest {};

TEST_F(EffectsFaultsTest, ABadFrameFailsOnlyItself) {
  SdlGpuEffects effects;
  const EffectsTestFrame input = mixed_tag_frame();
  const Framebuffer too_wide(8193, 1, 1);
  GpuEffectSettings bad;
  // The overlay holds the picture's address, so `too_wide` has to stay alive until `apply` has
  // returned.
  bad.setup_overlay = SetupOverlay{&too_wide, 0, 0, 4};
  std::vector<uint8_t> rgba = input.rgba;
  EXPECT_FALSE(effects.apply(device(), input.frame, rgba, bad));
  EXPECT_EQ(effects.status(), "Invalid setup overlay");
  // A refused frame must not have written to the caller's bytes, not even in part.
  EXPECT_EQ(rgba, input.rgba);

  GpuEffectSettings good;
  good.colour_math = ColourMath{.red = 40, .all_pixels = true};
  std::vector<uint8_t> expected = input.rgba;
  // Steps of four touch red alone. The sum is an int, so it is clamped before it is narrowed: 230
  // + 40 gives 270 and is stored as 255, not wrapped to 14.
  for (size_t i = 0; i < expected.size(); i += 4)
    expected[i] = static_cast<uint8_t>(std::min(255, expected[i] + 40));
  // The chain that has just refused a frame is passed explicitly; the default argument would use
  // the shared chain and show nothing about recovery.
  EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, good, effects), 16, 0), "");
}

TEST_F(EffectsFaultsTest, ACircleCentredAtTheSmallestIntegerIsRefused) {
  SdlGpuEffects effects;
  const EffectsTestFrame input = mixed_tag_frame();
  GpuEffectSettings settings;
  // The magnitude of INT32_MIN does not fit an int32_t, so a range check that negated it in 32
  // bits would overflow. Radius 4 and red 31 are acceptable values, which leaves the centre as the
  // only reason to refuse.
  settings.circle = GpuCircle{.centre_x = INT32_MIN, .radius = 4, .red = 31};
  std::vector<uint8_t> rgba = input.rgba;
  EXPECT_FALSE(effects.apply(device(), input.frame, rgba, settings));
  EXPECT_EQ(effects.status(), "GPU circle outside exact integer range");
}

TEST_F(EffectsFaultsTest, EntryChecksLeaveTheStatusAlone) {
  SdlGpuEffects effects;
  EffectsTestFrame input = mixed_tag_frame();
  // A successful frame comes first so that the status holds the driver line; the refusals below
  // are then measured against a text they could have overwritten.
  ASSERT_FALSE(apply_effects(device(), input, GpuEffectSettings{}, effects).empty());
  const std::string status = effects.status();
  EXPECT_EQ(status, std::string("SDL GPU compute: ") + SDL_GetGPUDeviceDriver(device()));
  const GpuEffectSettings defaults;

  // One RGBA pixel is missing: 1020 bytes where 16 x 16 x 4 needs 1024.
  std::vector<uint8_t> short_rgba(input.rgba.begin(), input.rgba.end() - 4);
  EXPECT_FALSE(effects.apply(device(), input.frame, short_rgba, defaults));
  std::vector<uint8_t> long_rgba = input.rgba;
  long_rgba.resize(long_rgba.size() + 4);
  EXPECT_FALSE(effects.apply(device(), input.frame, long_rgba, defaults));
  std::vector<uint8_t> empty;
  EXPECT_FALSE(effects.apply(device(), input.frame, empty, defaults));
  std::vector<uint8_t> rgba = input.rgba;
  EXPECT_FALSE(effects.apply(nullptr, input.frame, rgba, defaults));
  // Each broken frame starts from a full copy of the input, so just one property is wrong at a
  // time.
  EffectsTestFrame short_tags = input;
  short_tags.frame.layer_tags.pop_back();
  EXPECT_FALSE(effects.apply(device(), short_tags.frame, rgba, defaults));
  EffectsTestFrame short_pixels = input;
  short_pixels.frame.pixels.pop_back();
  EXPECT_FALSE(effects.apply(device(), short_pixels.frame, rgba, defaults));
  EffectsTestFrame untagged = input;
  // The tag plane keeps its full length here; the flag alone makes the frame unusable.
  untagged.frame.tags_enabled = false;
  EXPECT_FALSE(effects.apply(device(), untagged.frame, rgba, defaults));
  EXPECT_FALSE(effects.apply_resident(GpuCompositeOutput{}, input.frame, rgba, defaults));
  // Checked once after all eight refusals, since a change made by any of them would still show
  // here.
  EXPECT_EQ(effects.status(), status);
  EXPECT_EQ(rgba, input.rgba);
}

TEST_F(EffectsFaultsTest, ShortOverlayPlanesAreRefused) {
  SdlGpuEffects effects;
  const EffectsTestFrame input = mixed_tag_frame();
  Framebuffer short_setup(8, 8, 1);
  // An 8 x 8 picture at scale 1 states 64 indices and now has 10. The overlay's fourth value stays
  // at 15 because 16 is refused under the same message.
  short_setup.pixels.resize(10);
  GpuEffectSettings setup;
  setup.setup_overlay = SetupOverlay{&short_setup, 0, 0, 15};
  std::vector<uint8_t> rgba = input.rgba;
  EXPECT_FALSE(effects.apply(device(), input.frame, rgba, setup));
  EXPECT_EQ(effects.status(), "Invalid setup overlay");

  Framebuffer short_overlay(8, 8, 1);
  short_overlay.pixels.resize(63);
  const std::vector<uint32_t> palette(4, 0xFFFFFFFFu);
  GpuEffectSettings overlay;
  overlay.subtractive_overlays[0] = SubtractiveOverlay{.image = &short_overlay};
  // The palette is supplied because a missing one gives the same message, which would hide whether
  // the 63-byte plane was noticed.
  overlay.overlay_palette = palette;
  EXPECT_FALSE(effects.apply(device(), input.frame, rgba, overlay));
  EXPECT_EQ(effects.status(), "Invalid subtractive overlay");
  EXPECT_EQ(rgba, input.rgba);
}

TEST_F(EffectsFaultsTest, ReleaseDropsTheStateAndTheNextFrameStartsAfresh) {
  SdlGpuEffects effects;
  const EffectsTestFrame input = mixed_tag_frame();
  EXPECT_EQ(effects.status(), "SDL GPU effects not initialized");
  ASSERT_EQ(apply_effects(device(), input, GpuEffectSettings{}, effects), input.rgba);
  // The bound is 2048 bytes, the size of two 16 x 16 RGBA pictures.
  EXPECT_GT(effects.texture_payload_bytes(), 16u * 16 * 4 * 2);
  // 1024 bytes of RGBA, 256 tags and 256 indices add up to 1536; each part is already a multiple
  // of 256, so no padding is added.
  EXPECT_EQ(effects.last_staging_upload_bytes(), 1536u);  // bytes, tags and indices, 256-aligned
  effects.release_device();
  EXPECT_EQ(effects.status(), "SDL GPU device released");
  EXPECT_EQ(effects.texture_payload_bytes(), 0u);
  // The same object is used again without being rebuilt by the caller, so `apply` has to set up
  // its device state anew.
  EXPECT_EQ(apply_effects(device(), input, GpuEffectSettings{}, effects), input.rgba);
}

TEST_F(EffectsFaultsTest, AResidentResultComesBackThroughReadback) {
  SdlGpuEffects effects;
  const EffectsTestFrame input = mixed_tag_frame();
  testing::TestGpuTexture base(device(),
                               SDL_GPU_TEXTUREUSAGE_SAMPLER |
                                   SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
                                   SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE,
                               16, 16);
  GpuEffectSettings settings;
  // With a base output the result goes into this texture, so the test has to fetch it from the GPU
  // to see it.
  settings.base_output = base.get();
  settings.border_mask = BorderMask{2, 14, 4, 12, 0, -10, 0};
  std::vector<uint8_t> expected = input.rgba;
  border_rows_reference(input.frame, expected, *settings.border_mask);

  // Both queue modes run on one chain and must give the same picture.
  for (const uint32_t ordered : {0u, 1u}) {
    effects.ordered_queue = ordered;
    // Three bytes cannot be a frame of any size, so getting them back shows that the host bytes
    // were not used for the result.
    const std::vector<uint8_t> untouched{1, 2, 3};
    EXPECT_EQ(apply_effects_resident(device(), input, settings, effects, untouched), untouched);
    std::vector<uint8_t> read;
    ASSERT_TRUE(effects.readback(read)) << effects.status();
    EXPECT_EQ(effects_difference(expected, read, 16, 0), "");
    // The caller's texture is read directly as well, so `readback` and the base output are shown
    // to agree.
    EXPECT_EQ(effects_difference(expected, testing::read_gpu_texture(device(), base.get(), 16, 16),
                                 16, 0),
              "");
  }
}

// A checkerboard of logical pixels on a model: the dedither pass blends every lone step.
TEST_F(EffectsFaultsTest, DeditherPassMatchesTheCpuRepair) {
  for (const uint32_t scale : {2u, 3u}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const uint32_t side = 8 * scale;
    EffectsTestFrame input = mixed_tag_frame(side, side, scale, 7);
    // The outer ring, one logical pixel wide, keeps its mixed tags and colours, so the model area
    // borders on other layers.
    for (uint32_t y = scale; y < side - scale; ++y) {
      for (uint32_t x = scale; x < side - scale; ++x) {
        const size_t i = size_t{y} * side + x;
        input.frame.layer_tags[i] = 0;
        // Dividing by the scale gives a whole scale x scale block one shade. At scale 2, pixel (2,
        // 2) gives 1 + 1 and is dark, while (4, 2) gives 2 + 1 and is light.
        const bool dark = ((x / scale) + (y / scale)) % 2 == 0;
        // Alpha keeps its varied values, and the light shade is 200, 201, 202 so that swapped
        // channels would show.
        for (size_t c = 0; c < 3; ++c)
          input.rgba[i * 4 + c] = dark ? 20 : static_cast<uint8_t>(200 + c);
      }
    }
    std::vector<uint8_t> expected = input.rgba;
    std::vector<uint8_t> scratch;
    smooth_models(4, input.frame, expected, scratch, nullptr);
    // Without this, a repair that changed nothing would let a chain that does nothing pass.
    ASSERT_NE(expected, input.rgba);
    GpuEffectSettings settings;
    settings.smoothing = 4;
    EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, settings), side, 0), "");
    EXPECT_EQ(
        effects_difference(expected, apply_effects_resident(device(), input, settings), side, 0),
        "");
  }
}

}  // namespace
}  // namespace zorvane::render::test
