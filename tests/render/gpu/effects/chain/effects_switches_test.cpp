// The development switches of the effects chain: how a resident input is routed (borrowed or
// copied) and captured, the route and cost traces, and SMAA run from the chain. Switches are read
// when the chain's state is made, so each case makes a chain of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/gpu/effects/gpu_smaa.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/render/gpu/effects/chain/screen_stage_reference.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

// Sets an environment switch for the lifetime of the object.
class ScopedEffectsSwitch {
 public:
  // The final 1 makes setenv replace a value that is already there. The variable must be set
  // before the chain that should see it is made.
  explicit ScopedEffectsSwitch(const char* name, const char* value = "1") : name_(name) {
    setenv(name, value, 1);
  }
  // The variable is removed, not put back to an earlier value, so two nested objects with the same
  // name would leave it unset after the inner one ends.
  ~ScopedEffectsSwitch() { unsetenv(name_); }
  // A copy would unset the variable when it ended, while the first object was still meant to hold
  // it.
  ScopedEffectsSwitch(const ScopedEffectsSwitch&) = delete;
  ScopedEffectsSwitch& operator=(const ScopedEffectsSwitch&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
};

GpuEffectSettings routed_settings() {
  GpuEffectSettings settings;
  // The clip reaches the right and bottom edges of the 16 x 16 frame and all tags take part, so
  // the circle changes pixels whichever route the input takes.
  settings.circle = GpuCircle{.centre_x = 6,
                              .centre_y = 6,
                              .radius = 6,
                              .clip_right = 16,
                              .clip_bottom = 16,
                              .red = 9,
                              .all_pixels = true};
  return settings;
}

class EffectsSwitchesTest : public testing::GpuDeviceTest {};

TEST_F(EffectsSwitchesTest, BorrowedAndCopiedInputsGiveTheSameResultAndTraceTheirRoute) {
  const EffectsTestFrame input = mixed_tag_frame();
  const GpuEffectSettings settings = routed_settings();
  std::vector<uint8_t> expected = input.rgba;
  circle_reference(input.frame, expected, *settings.circle);
  // Lives through both blocks below, so the borrowing and the copying chain both write their
  // route.
  ScopedEffectsSwitch trace("ZORVANE_TEST_EFFECTS_COPY_RESULT");
  {
    SdlGpuEffects borrowing;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(effects_difference(
                  expected, apply_effects_resident(device(), input, settings, borrowing), 16, 0),
              "");
    // The second frame takes the same route, and the single line expected below shows that a
    // repeated route is not printed again.
    EXPECT_EQ(effects_difference(
                  expected, apply_effects_resident(device(), input, settings, borrowing), 16, 0),
              "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "effects-copy-route: resident=1 input=borrowed capture=none split=0\n");
  }
  {
    // Declared before the chain so that it is in force when the chain first reads its switches.
    ScopedEffectsSwitch copy("ZORVANE_TEST_COPY_EFFECTS_INPUT");
    SdlGpuEffects copying;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(effects_difference(expected,
                                 apply_effects_resident(device(), input, settings, copying), 16, 0),
              "");
    // The frame now arrives as host bytes on the same chain. That changes the route, so a second
    // line with resident=0 follows.
    EXPECT_EQ(
        effects_difference(expected, apply_effects(device(), input, settings, copying), 16, 0), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "effects-copy-route: resident=1 input=copied capture=none split=0\n"
              "effects-copy-route: resident=0 input=copied capture=none split=0\n");
  }
}

TEST_F(EffectsSwitchesTest, ASeparateCaptureKeepsTheSameResult) {
  ScopedEffectsSwitch separate("ZORVANE_TEST_SEPARATE_EFFECTS_CAPTURE");
  SdlGpuEffects effects;
  const EffectsTestFrame input = mixed_tag_frame();
  testing::TestGpuTexture base(device(),
                               SDL_GPU_TEXTUREUSAGE_SAMPLER |
                                   SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
                                   SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE,
                               16, 16);
  GpuEffectSettings settings = routed_settings();
  // The result stays on the GPU in this texture, which lets the test read it along two paths.
  settings.base_output = base.get();
  std::vector<uint8_t> expected = input.rgba;
  circle_reference(input.frame, expected, *settings.circle);
  // The returned vector carries no picture because of the base output. A failed call still fails
  // the test inside the helper.
  apply_effects_resident(device(), input, settings, effects, {});
  std::vector<uint8_t> read;
  ASSERT_TRUE(effects.readback(read)) << effects.status();
  EXPECT_EQ(effects_difference(expected, read, 16, 0), "");
  // The caller's own texture must hold the picture too, not just the copy that `readback` gives.
  EXPECT_EQ(
      effects_difference(expected, testing::read_gpu_texture(device(), base.get(), 16, 16), 16, 0),
      "");
}

TEST_F(EffectsSwitchesTest, ThePassCostLineNamesEachPhase) {
  ScopedEffectsSwitch cost("ZORVANE_TRACE_GPU_PASS_COST_ALL");
  // The shared chain may have read its switches before this one was set, so it could not be used
  // here.
  SdlGpuEffects effects;
  const EffectsTestFrame input = mixed_tag_frame();
  ::testing::internal::CaptureStderr();
  apply_effects(device(), input, GpuEffectSettings{}, effects);
  // The times vary from run to run and are matched as digits only. The upload is fixed: 1024 bytes
  // of RGBA, 256 tags and 256 indices.
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::MatchesRegex("gpu-effects-cost-us wait=[0-9]+ prepare=[0-9]+ "
                                      "encode=[0-9]+ submit=[0-9]+ upload=1536\n"));
}

TEST_F(EffectsSwitchesTest, SmaaFromTheChainIsTheSmaaPass) {
  const EffectsTestFrame input = mixed_tag_frame(16, 16, 1, 5);
  GpuEffectSettings settings;
  // Expected to equal the direct pass below that is given 3; the two numbers must be changed
  // together.
  settings.aa = 23;
  const std::vector<uint8_t> chained = apply_effects(device(), input, settings);

  testing::TestGpuTexture source(
      device(), SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ, 16, 16);
  testing::upload_to_gpu_texture(device(), source.get(), 16, 16, input.rgba);
  // One byte for each of the 16 x 16 pixels.
  testing::TestGpuBuffer tags(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 256);
  testing::upload_to_gpu(device(), tags.get(), input.frame.layer_tags);
  GpuSmaa smaa;
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  // This only records work into the command buffer. The result is an untyped pointer to a texture,
  // which is cast back for reading.
  void* result = smaa.enqueue(device(), commands, source.get(), tags.get(), 16, 16, 3, false);
  ASSERT_NE(result, nullptr) << smaa.status();
  // The texture has no finished content until the commands have been submitted and have completed,
  // so the wait has to come before the read.
  testing::submit_and_wait(device(), commands);
  const std::vector<uint8_t> direct =
      testing::read_gpu_texture(device(), static_cast<SDL_GPUTexture*>(result), 16, 16);
  EXPECT_EQ(effects_difference(direct, chained, 16, 0), "");
}

// The stage barrier splits the submission before the late stages when the environment pass and
// bloom both run; fenced or not, the picture is the one a single submission gives.
TEST_F(EffectsSwitchesTest, TheStageBarrierKeepsThePicture) {
  const EffectsTestFrame input = mixed_tag_frame();
  GpuEffectSettings settings;
  // The scroll and both bloom settings are needed together: with only one of the two passes there
  // would be no split to test.
  settings.scroll_fraction = {0.3F, -0.45F, 0, 0};
  settings.bloom_model = 2;
  settings.bloom_world = 2;
  // Made while the barrier switch is unset, so it gives the single-submission picture the others
  // are held to.
  SdlGpuEffects joined;
  const std::vector<uint8_t> expected = apply_effects(device(), input, settings, joined);
  // If the settings had no effect, a split chain that did nothing would match as well.
  ASSERT_NE(expected, input.rgba) << joined.status();
  for (const char* mode : {"1", "2"}) {
    SCOPED_TRACE(mode);
    // Set anew for each mode and ahead of `split`, because a chain made earlier would keep the
    // previous mode.
    ScopedEffectsSwitch barrier("ZORVANE_GPU_STAGE_BARRIER", mode);
    SdlGpuEffects split;
    EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, settings, split), 16, 0),
              "");
    EXPECT_EQ(effects_difference(expected, apply_effects_resident(device(), input, settings, split),
                                 16, 0),
              "");
  }
}

}  // namespace
}  // namespace zorvane::render::test
