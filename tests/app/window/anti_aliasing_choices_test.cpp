/*
 * Checks how a frame's anti-aliasing settings turn into decisions: whether FSR1 may shrink the
 * canvas and to what size, how large a layer is then rendered, whether TAA jitter applies, and
 * which MSAA sample count and effects code result. Each test walks a table of cases and prints the
 * failing row. The frame tables start from one frame that passes and change a single condition per
 * row, so a failure points at that condition.
 */
#include "app/window/anti_aliasing_choices.h"

#include <gtest/gtest.h>

#include <optional>

namespace zorvane::app {
namespace {

using render::Fsr1Extent;

// A frame both temporal roads take: mono, unpaused, layer scale 1, temporal inputs and one
// consistent reference camera.
SceneSubmissionFrame aa_choices_frame(uint32_t width, uint32_t height) {
  // Pause, stereo, layer scale and camera consistency come from the struct's own defaults. A
  // changed default would move the starting point of the tests below.
  return {.canvas_width = width,
          .canvas_height = height,
          .temporal_inputs = true,
          .reference_camera = true};
}

TEST(AntiAliasingChoices, Fsr1ReducesTheCanvasByItsQualityFactor) {
  struct Case {
    uint8_t quality;
    uint32_t width, height;
    // Empty means FSR1 is not used at all, which differs from an extent equal to the canvas.
    std::optional<Fsr1Extent> reduced;
  };
  // The sizes fit divisors of 1.3, 1.5, 1.7 and 2 for qualities 1 to 4, with each side rounded up
  // on its own: 224 / 1.3 is 172.3 and becomes 173.
  const Case cases[] = {
      {2, 1024, 896, Fsr1Extent{683, 598}},  // ceil of 682.67 and 597.33
      {4, 256, 224, Fsr1Extent{128, 112}},
      {1, 256, 224, Fsr1Extent{197, 173}},
      {3, 256, 224, Fsr1Extent{151, 132}},
      {5, 256, 224, Fsr1Extent{256, 224}},  // no factor: the canvas itself
      {0, 256, 224, std::nullopt},          // off
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fsr1_reduced_canvas(aa_choices_frame(c.width, c.height), c.quality, true), c.reduced)
        << int{c.quality} << " on " << c.width << "x" << c.height;
  }
}

TEST(AntiAliasingChoices, Fsr1RoadClosesOnEachCondition) {
  struct Case {
    const char* name;
    SceneSubmissionFrame frame;
    bool native_gpu;
    bool open;
  };
  SceneSubmissionFrame f = aa_choices_frame(1024, 896);
  // Edits a copy, so f stays fully open and no row inherits the change of another.
  auto with = [&](auto change) {
    SceneSubmissionFrame changed = f;
    change(changed);
    return changed;
  };
  // Layer scale 4 is the last one accepted and 5 the first refused; the two rows hold both sides
  // of that limit.
  const Case cases[] = {
      {"open", f, true, true},
      {"layer scale 4", with([](auto& x) { x.layer_scale = 4; }), true, true},
      {"layer scale 5", with([](auto& x) { x.layer_scale = 5; }), true, false},
      {"paused", with([](auto& x) { x.paused = true; }), true, false},
      {"stereo", with([](auto& x) { x.stereo = true; }), true, false},
      {"no canvas width", with([](auto& x) { x.canvas_width = 0; }), true, false},
      {"no canvas height", with([](auto& x) { x.canvas_height = 0; }), true, false},
      {"no temporal inputs", with([](auto& x) { x.temporal_inputs = false; }), true, false},
      {"no reference camera", with([](auto& x) { x.reference_camera = false; }), true, false},
      {"inconsistent cameras", with([](auto& x) { x.consistent = false; }), true, false},
      {"software road", f, false, false},
  };
  for (const Case& c : cases) {
    // Quality stays at 2, which gives a size on an open frame, so the outcome depends on the frame
    // and the GPU flag alone.
    EXPECT_EQ(fsr1_reduced_canvas(c.frame, 2, c.native_gpu).has_value(), c.open) << c.name;
  }
}

TEST(AntiAliasingChoices, Fsr1RenderSizeFollowsTheReducedCanvas) {
  struct Case {
    uint32_t width, height;
    Fsr1Extent reduced;
    uint32_t canvas_width, canvas_height;
    Fsr1Extent render;
  };
  // Each side is layer size x reduced / canvas, so 2048 x 683 / 1024 is 1366. Unlike the canvas
  // reduction this does not round up: 8 x 598 / 896 is 5.34 and gives 5. The product 4'000'000'000
  // x 683 is far beyond 32 bits although the quotient fits.
  const Case cases[] = {
      {1024, 896, {683, 598}, 1024, 896, {683, 598}},
      {2048, 1792, {683, 598}, 1024, 896, {1366, 1196}},              // a layer at twice the canvas
      {1, 1, {1, 1}, 1000, 1000, {1, 1}},                             // never below 1
      {4'000'000'000, 8, {683, 598}, 1024, 896, {2'667'968'750, 5}},  // 64-bit products
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fsr1_render_size(c.width, c.height, c.reduced, c.canvas_width, c.canvas_height),
              c.render)
        << c.width << "x" << c.height;
  }
}

TEST(AntiAliasingChoices, TaaJitterNeedsAMonoNativeFrameWithoutFsr1) {
  const SceneSubmissionFrame f = aa_choices_frame(256, 224);
  SceneSubmissionFrame paused = f;
  paused.paused = true;
  SceneSubmissionFrame stereo = f;
  stereo.stereo = true;
  SceneSubmissionFrame no_reference = f;
  no_reference.reference_camera = false;
  SceneSubmissionFrame no_inputs = f;
  no_inputs.temporal_inputs = false;  // TAA jitters without the temporal inputs
  struct Case {
    const char* name;
    SceneSubmissionFrame frame;
    bool requested, native_gpu, fsr1;
    bool jitter;
  };
  const Case cases[] = {
      {"jittered", f, true, true, false, true},
      {"without temporal inputs", no_inputs, true, true, false, true},
      {"not requested", f, false, true, false, false},
      {"software road", f, true, false, false, false},
      {"FSR1 active", f, true, true, true, false},
      {"paused", paused, true, true, false, false},
      {"stereo", stereo, true, true, false, false},
      {"no reference camera", no_reference, true, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(taa_jitter_applies(c.frame, c.requested, c.native_gpu, c.fsr1), c.jitter) << c.name;
  }
  // The first flag requests TAA whatever the type and quality; without it, both the TAA type and a
  // quality other than 0 are needed.
  EXPECT_TRUE(taa_requested(true, 0, 0));
  EXPECT_TRUE(taa_requested(false, kAntiAliasingTaa, 1));
  EXPECT_FALSE(taa_requested(false, kAntiAliasingTaa, 0));
  EXPECT_FALSE(taa_requested(false, kAntiAliasingMsaa, 3));
  // FSR1 counts as active only with a quality other than 0 and the second argument true.
  EXPECT_TRUE(fsr1_active(3, true));
  EXPECT_FALSE(fsr1_active(3, false));
  EXPECT_FALSE(fsr1_active(0, true));
}

TEST(AntiAliasingChoices, MsaaSamplesAndTheEffectsCode) {
  struct Case {
    uint8_t type, quality;
    bool fsr1;
    uint32_t samples;
    uint32_t code;  // on SDL's GPU renderer
  };
  // Samples double with each MSAA quality, 2 at quality 1 and 8 at quality 3, and drop to 0 while
  // FSR1 is on. The other types get the code 4 x type + quality: type 5 at quality 2 gives 22.
  // MSAA and quality 0 give code 0.
  const Case cases[] = {
      {kAntiAliasingMsaa, 3, false, 8, 0},
      {kAntiAliasingMsaa, 1, false, 2, 0},
      {kAntiAliasingMsaa, 3, true, 0, 0},
      {kAntiAliasingMsaa, 0, false, 0, 0},
      {kAntiAliasingTaa, 3, false, 0, 19},
      {5, 2, false, 0, 22},
      {0, 1, false, 0, 1},
      {3, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scene_msaa_samples(c.type, c.quality, c.fsr1), c.samples)
        << int{c.type} << "/" << int{c.quality};
    EXPECT_EQ(effects_anti_aliasing_code(c.type, c.quality, true), c.code)
        << int{c.type} << "/" << int{c.quality};
  }
  // The temporal and multisample codes need SDL's GPU renderer; the others do not.
  EXPECT_EQ(effects_anti_aliasing_code(kAntiAliasingTaa, 3, false), 0U);
  EXPECT_EQ(effects_anti_aliasing_code(5, 2, false), 0U);
  EXPECT_EQ(effects_anti_aliasing_code(3, 2, false), 14U);
}

}  // namespace
}  // namespace zorvane::app
