// The demo flight frame presented natively with the environment requests the driver makes (water,
// lava, a ground gradient, sky patterns, backdrop pictures in two layouts, a sub-pixel scroll of
// the background layer), against the software road's picture of the same frame and request: each
// stays on the GPU road and lands within the stated bound per channel (the environment stage
// works in floats). Water traced against a ray scene has no input in the chain: that request
// alone takes the CPU road, says so, and shows the software road's picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "render/backdrops/enhanced_backdrop_library.h"
#include "render/shadows/scene.h"
#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/app/window/gpu/native/native_option_parity.h"
#include "tests/app/window/gpu/native/native_presentation_fixture.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

using render::EnvironmentEffects;

// The pictures the cases show, decoded once for the process.
render::EnhancedBackdropLibrary& environment_pictures() {
  static render::EnhancedBackdropLibrary* library = new render::EnhancedBackdropLibrary;
  return *library;
}

// The flight frame's background layer is one palette entry (0, black space); the cases give it
// a dusk blue so that tints and patterns show, and choose its class.
constexpr render::Rgba8 kEnvironmentLayerColour{70, 100, 150, 255};

// Classes by palette index mixing every surface class, the sky and none, the layer's entry of
// class `layer_class`; a horizon across the middle of the 224 lines, slightly tilted, and a
// moving ground.
EnvironmentEffects environment_landscape(uint32_t kind, int32_t layer_class) {
  EnvironmentEffects e;
  for (size_t i = 0; i < e.regions.size(); ++i) e.regions[i] = static_cast<int32_t>(i * 3 % 7);
  e.regions[0] = layer_class;
  e.kind = kind;
  e.horizon_offset = 96;
  e.horizon_slope = 0.05F;
  e.ground_scroll = {37, -120};
  e.phase = 2.5F;
  e.gain = 1;
  return e;
}

// A space panorama as the driver places one: every background pixel sky, the picture's band
// across the horizon.
EnvironmentEffects environment_panorama(uint32_t picture, float layout) {
  EnvironmentEffects e;
  e.regions.fill(6);
  e.style = 1;
  e.horizon_offset = 112;
  e.descriptor = {1.0F / 512, 0.004464286F, 0.5F, layout};
  e.backdrop = &environment_pictures().get_backdrop(picture);
  e.gain = 1;
  return e;
}

OptionCase environment_case(const char* name, EnvironmentEffects e, uint32_t tolerance = 2) {
  return {.name = name,
          .request = [e](PresentationEffects& effects) { effects.environment = e; },
          .tolerance = tolerance,
          .palette = [](std::array<render::Rgba8, 256>& p) { p[0] = kEnvironmentLayerColour; }};
}

std::vector<OptionCase> environment_cases() {
  std::vector<OptionCase> cases;
  {
    EnvironmentEffects e = environment_landscape(6, 5);
    e.variant = 1;
    cases.push_back(environment_case("water kind with wind", e));
  }
  {
    EnvironmentEffects e = environment_landscape(1, 5);
    e.variant = 2;
    e.water_reflections = true;
    cases.push_back(environment_case("water class with ripples, mirrored", e));
  }
  {
    EnvironmentEffects e = environment_landscape(10, 0);
    e.ground_class = 3;
    cases.push_back(environment_case("lava below the horizon", e));
  }
  {
    EnvironmentEffects e = environment_landscape(2, 0);
    e.variant = 3;
    e.ground_class = 2;
    e.horizon_class = 3;
    e.horizon_blend = 1;
    e.horizon_colour_top = {60, 95, 140};
    e.horizon_colour_bottom = {90, 120, 170};
    cases.push_back(environment_case("ground gradient, pulsing", e));
  }
  {
    EnvironmentEffects e = environment_landscape(0, 6);
    e.style = 1;
    e.motion = 1;
    cases.push_back(environment_case("drifting clouds", e));
  }
  {
    EnvironmentEffects e = environment_landscape(0, 6);
    e.style = 3;
    e.motion = 2;
    e.layer_shift = {0.25F, -0.5F};
    cases.push_back(environment_case("swirling aurora over a sub-pixel layer scroll", e));
  }
  {
    EnvironmentEffects e = environment_panorama(20, 1);
    e.backdrop_x_offset = 37.5F;
    cases.push_back(environment_case("panorama, layout 1, sub-pixel backdrop scroll", e));
  }
  {
    EnvironmentEffects e = environment_panorama(7, 2);
    e.style = 2;
    e.motion = 1;
    e.phase = 1.5F;
    e.scroll = 0.25F;
    e.tints = {{{0.05F, 0.0F, 0.1F, 0.9F}, {0, 0, 0, 1}}};
    cases.push_back(environment_case("wrapping panorama, streaks, tinted, layout 2", e));
  }
  return cases;
}

TEST_F(NativePresentationTest, EveryEnvironmentRequestIsDrawnAsTheSoftwareRoadDrawsIt) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(window->native_gpu_enabled());
  OptionParity parity(*demo_, game(), *window);
  ASSERT_TRUE(parity.drawn());
  for (const OptionCase& c : environment_cases()) {
    SCOPED_TRACE(c.name);
    expect_case_drawn_natively(parity, *window, c, {.palette = c.palette});
  }
}

// With HDR on, an environment that runs after the tone stage on the software road (no water, no
// screen colour effect) must run there on the GPU road too: drawn before it, the sky and ground
// are toned as well.
TEST_F(NativePresentationTest, AnEnvironmentUnderHdrIsDrawnAsTheSoftwareRoadDrawsIt) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(window->native_gpu_enabled());
  OptionParity parity(*demo_, game(), *window);
  ASSERT_TRUE(parity.drawn());
  EnvironmentEffects clouds = environment_landscape(0, 6);
  clouds.style = 1;
  clouds.motion = 1;
  EnvironmentEffects panorama = environment_panorama(20, 1);
  panorama.backdrop_x_offset = 37.5F;
  for (const uint8_t hdr : {1, 2}) {
    for (const OptionCase& environment :
         {environment_case("drifting clouds", clouds), environment_case("panorama", panorama)}) {
      SCOPED_TRACE(::testing::Message() << environment.name << " at HDR " << int{hdr});
      OptionCase c = environment;
      c.request = [request = environment.request, hdr](PresentationEffects& effects) {
        request(effects);
        effects.hdr = hdr;
      };
      const OptionCase plain{.request = [hdr](PresentationEffects& effects) { effects.hdr = hdr; },
                             .palette = environment.palette};
      expect_case_drawn_natively(parity, *window, c, plain);
    }
  }
}

// The frame-rate digits stay over a late sky on both roads (the software road painted the sky
// over them).
TEST_F(NativePresentationTest, TheFrameRateDigitsStayOverALateSky) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(window->native_gpu_enabled());
  OptionParity parity(*demo_, game(), *window);
  ASSERT_TRUE(parity.drawn());
  render::Framebuffer digits(20, 8, 1);
  std::fill(digits.pixels.begin(), digits.pixels.end(), uint8_t{1});
  const EnvironmentEffects panorama = environment_panorama(20, 1);
  OptionCase c = environment_case("a panorama under the digits", panorama);
  c.request = [panorama, &digits](PresentationEffects& effects) {
    effects.environment = panorama;
    effects.fps_counter = {.frame = &digits, .x = 4, .y = 30};
  };
  expect_case_drawn_natively(parity, *window, c, environment_case("a panorama", panorama));
}

TEST_F(NativePresentationTest, WaterTracedAgainstTheRaySceneTakesTheCpuRoad) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(window->native_gpu_enabled());
  OptionParity parity(*demo_, game(), *window);
  ASSERT_TRUE(parity.drawn());
  const render::shadows::Scene scene;
  EnvironmentEffects e = environment_landscape(6, 5);
  e.scene = &scene;
  // A camera looking level over water 200 units below it.
  e.caustics = {.mode = 1, .level = 200, .center_x = 128, .center_y = 100, .focal = 256};
  const OptionCase traced = environment_case("traced water", e);
  const std::vector<uint8_t> expected = parity.software_picture(traced);

  // The same water without its ray scene is another picture, which the chain could draw.
  const std::vector<uint8_t> untraced =
      parity.software_picture(environment_case("water", environment_landscape(6, 5)));
  EXPECT_TRUE(rgba_difference(untraced, expected, window->logical_width()))
      << "the traced water does not show in this frame";

  diagnostics::ScopedCapture capture;
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  ASSERT_TRUE(parity.present_natively(traced));
  EXPECT_THAT(capture.lines(),
              ::testing::Contains("native-pipeline: CPU composition for environment water"));
  const std::optional<std::string> difference =
      rgba_difference(expected, window->rgba(), window->logical_width());
  EXPECT_FALSE(difference) << *difference;
}

}  // namespace
}  // namespace zorvane::app
