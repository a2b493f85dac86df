// The portable effects back end refuses everything, and its status follows the device rule.
#include "render/scene/gpu_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zorvane::render {
namespace {

// The two texts status() moves between. The tests match them in full, so a change of wording in
// the back end must be made here too.
constexpr const char* kUnavailable = "GPU compute effects unavailable on this build";
constexpr const char* kReleased = "GPU effects device released";

TEST(GpuEffects, RefusesEveryRequestAndLeavesTheOutputAlone) {
  GpuEffects effects;
  EXPECT_EQ(effects.status(), kUnavailable);
  const Framebuffer frame(8, 8, 1);
  // Three bytes fit no RGBA frame, so a resize, a clear or a write by either call would be
  // noticed.
  std::vector<uint8_t> rgba = {1, 2, 3};
  EXPECT_FALSE(effects.apply(nullptr, frame, rgba, {}));
  EXPECT_FALSE(effects.readback(rgba));
  EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(effects.status(), kUnavailable);
}

// After a release, the status tells whether a request would have needed the device. The call
// itself fails either way; a request without GPU work only moves the status back to unavailable.
TEST(GpuEffects, OnlyARequestWithoutGpuWorkBringsTheReleasedBackEndBack) {
  const EnhancedBackdropImage good{.width = 2, .height = 1, .pixels = {1, 2}};
  const EnhancedBackdropImage short_image{.width = 2, .height = 2, .pixels = {1, 2}};
  // With a width of 0 the required pixel count is 0, which the empty vector satisfies. The size
  // itself therefore has to be refused.
  const EnhancedBackdropImage empty_image{.width = 0, .height = 1};
  // 8192 x 4097 = 33562624 pixels, one row of 8192 above the limit of 33554432.
  const EnhancedBackdropImage huge{.width = 8192, .height = 4097};
  // Builds a request that switches the backdrop style on and hands over the image. The inner
  // lambda copies the pointer, because the parameter is gone by the time the request runs.
  const auto backdrop = [](const EnhancedBackdropImage* image) {
    return [image](GpuEffectSettings& s) {
      // The image counts only with this mode set: the case that passes the huge image with its
      // style off must still restore the status.
      s.environment_modes[2] = 1;
      s.enhanced_backdrop = image;
    };
  };
  // A made-up non-null address. The settings are only asked whether a buffer is present, so it
  // must never be dereferenced.
  SDL_GPUBuffer* const buffer = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{16});
  struct Case {
    const char* name;
    std::function<void(GpuEffectSettings&)> request;
    bool restores;
  };
  // Each case changes one thing in default settings, so a wrong status points at a single check.
  // Several sit on a boundary: filter 4 restores but 5 does not, and the second subtractive
  // overlay is already GPU work.
  const Case cases[] = {
      {"default settings", [](GpuEffectSettings&) {}, true},
      {"well-formed backdrop", backdrop(&good), true},
      {"backdrop with its style off", [&](GpuEffectSettings& s) { s.enhanced_backdrop = &huge; },
       true},
      {"ordinary effect levels",
       [](GpuEffectSettings& s) { s.hdr = 3, s.aa = 20, s.filter = 4, s.model_effect = 9; }, true},
      {"motion blur", [](GpuEffectSettings& s) { s.motion_blur.emplace(); }, false},
      {"scene effects", [](GpuEffectSettings& s) { s.scene_fx.emplace(); }, false},
      {"resident shadow", [&](GpuEffectSettings& s) { s.resident_shadow.buffer = buffer; }, false},
      {"resident reflection", [&](GpuEffectSettings& s) { s.resident_reflection.buffer = buffer; },
       false},
      {"volumetric fog", [&](GpuEffectSettings& s) { s.volumetric.buffer = buffer; }, false},
      {"screen dim", [](GpuEffectSettings& s) { s.screen_dim.emplace(); }, false},
      {"phosphor", [](GpuEffectSettings& s) { s.phosphor_level = 1; }, false},
      {"exposure", [](GpuEffectSettings& s) { s.exposure_mode = 2; }, false},
      {"camera response", [](GpuEffectSettings& s) { s.camera_response.emplace(); }, false},
      {"backdrop with too few pixels", backdrop(&short_image), false},
      {"backdrop of zero width", backdrop(&empty_image), false},
      {"backdrop over 33554432 pixels", backdrop(&huge), false},
      {"second subtractive overlay",
       [](GpuEffectSettings& s) { s.subtractive_overlays[1].emplace(); }, false},
      {"ScaleFX", [](GpuEffectSettings& s) { s.filter = 5; }, false},
      {"border mask", [](GpuEffectSettings& s) { s.border_mask.emplace(); }, false},
      {"circle", [](GpuEffectSettings& s) { s.circle.emplace(); }, false},
      {"background fade", [](GpuEffectSettings& s) { s.background_fade = 1; }, false},
      {"colour math", [](GpuEffectSettings& s) { s.colour_math.emplace(); }, false},
      {"window", [](GpuEffectSettings& s) { s.window.emplace(); }, false},
      {"first host overlay", [](GpuEffectSettings& s) { s.host_overlays[0].emplace(); }, false},
      {"setup overlay", [](GpuEffectSettings& s) { s.setup_overlay.emplace(); }, false},
      {"controller diagram", [](GpuEffectSettings& s) { s.controller_diagram = true; }, false},
  };
  const Framebuffer frame(8, 8, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A restoring request changes the status, so each case needs its own object, released anew.
    GpuEffects effects;
    effects.release_device();
    EXPECT_EQ(effects.status(), kReleased);
    GpuEffectSettings settings;
    c.request(settings);
    std::vector<uint8_t> rgba;
    // Even a request that restores the status is refused and leaves the output empty; success is
    // not what sets the two groups apart.
    EXPECT_FALSE(effects.apply(nullptr, frame, rgba, settings));
    EXPECT_TRUE(rgba.empty());
    EXPECT_EQ(effects.status(), c.restores ? kUnavailable : kReleased);
  }
}

TEST(GpuEffectSettings, DefaultsAskForNothingAndKeepTheNeutralFactors) {
  const GpuEffectSettings s;
  EXPECT_FALSE(s.motion_blur || s.scene_fx || s.camera_response || s.circle || s.window);
  EXPECT_EQ(s.volumetric.buffer, nullptr);
  // Compared exactly as floats. 0.00625 is 1 / 160, next to 1 / 512 for the first component.
  EXPECT_EQ(s.backdrop_projection, (Float4{1.0F / 512.0F, 0.00625F, 1.0F, 0.0F}));
  EXPECT_EQ(s.backdrop_palette_sky, (Float4{0, 0, 0, 1}));
  EXPECT_EQ(s.backdrop_palette_surface, (Float4{0, 0, 0, 1}));
  EXPECT_EQ(s.view_focal_length, 256.0F);
  EXPECT_EQ(s.view_rows[1], (Float4{0, 1, 0, 0}));
  // Opaque black: the alpha of 255 matters, because a zero-filled palette would be transparent.
  for (const Rgba8& entry : s.palette) EXPECT_EQ(entry, (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(s.distortion_intensity, 100U);
  EXPECT_EQ(s.depth_camera, (Float4{0, 0, 256, 500}));
  EXPECT_EQ(s.camera_reference, (std::array<double, 2>{256, 256}));
  EXPECT_EQ(s.persistence_strength, 100U);
  EXPECT_EQ(s.model_intensity, 100U);
  EXPECT_EQ(s.world_intensity, 100U);
  EXPECT_EQ(s.reflection_strength, 100U);
  EXPECT_EQ(s.eye_slot, 0U);
  EXPECT_EQ(s.aa, 0U);
}

}  // namespace
}  // namespace zorvane::render
