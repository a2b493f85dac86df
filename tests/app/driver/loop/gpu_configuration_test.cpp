// The GPU configuration's fingerprint and its retirement: a change of any one of its 27 settings
// changes the fingerprint, and a failure to finish the old configuration's work is reported once
// while the frames go on.
#include "app/driver/loop/gpu_configuration.h"

#include <SDL3/SDL_error.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "diagnostics/trace.h"
#include "tests/app/driver/loop/loop_window.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

using simulation::GameSimulation;
using ::testing::ElementsAre;

TEST(GpuConfiguration, EachOfTheTwentySevenSettingsChangesTheFingerprint) {
  const auto game = demo_level_game();
  const uint64_t base = gpu_configuration_fingerprint(*game);
  const std::function<void(GameSimulation&)> changes[] = {
      [](GameSimulation& g) { g.render_scale = simulation::RenderScale::kScale3; },
      [](GameSimulation& g) { g.anti_aliasing = simulation::AntiAliasingMode::kLow; },
      [](GameSimulation& g) { g.aa_type = 4; },
      [](GameSimulation& g) { g.bloom = 1; },
      [](GameSimulation& g) { g.bloom_2d = 1; },
      [](GameSimulation& g) { g.vsync = true; },
      [](GameSimulation& g) { g.two_d_filter = simulation::TwoDFilterMode{2}; },
      [](GameSimulation& g) { g.ray_tracing = true; },  // its quality starts to count
      [](GameSimulation& g) { g.reflective_surfaces = 1; },
      [](GameSimulation& g) { g.model_effect = 17; },
      [](GameSimulation& g) { g.world_effect = 17; },
      [](GameSimulation& g) { g.manipulation_effect = 43; },
      [](GameSimulation& g) { g.material_effect = 27; },
      [](GameSimulation& g) { g.global_enhancements = 1; },
      [](GameSimulation& g) { g.scene_enhancements = 1; },
      [](GameSimulation& g) { g.depth_enhancements = 1; },
      [](GameSimulation& g) { g.particle_enhancements = 1; },
      [](GameSimulation& g) { g.display_mode = simulation::DisplayMode{1}; },
      [](GameSimulation& g) { g.dlss_mode = 1; },
      [](GameSimulation& g) { g.dlss45_mode = 1; },
      [](GameSimulation& g) { g.fsr1_mode = 1; },
      [](GameSimulation& g) { g.environment[0] = 1; },
      [](GameSimulation& g) { g.environment[1] = 1; },
      [](GameSimulation& g) { g.environment[2] = 1; },
      [](GameSimulation& g) { g.environment[3] = 1; },
      [](GameSimulation& g) { g.environment[4] = 1; },
      [](GameSimulation& g) { g.environment[5] = 1; },
  };
  static_assert(std::size(changes) == kGpuConfigurationValues);
  std::set<uint64_t> seen{base};
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    const auto changed = demo_level_game();
    changes[i](*changed);
    const auto values = gpu_configuration_values(*changed);
    EXPECT_NE(values, gpu_configuration_values(*game));
    // Each change lands on its own value, and on no other.
    for (size_t k = 0; k < values.size(); ++k) {
      EXPECT_EQ(values[k] != gpu_configuration_values(*game)[k], k == i) << "value " << k;
    }
    EXPECT_TRUE(seen.insert(gpu_configuration_fingerprint(*changed)).second);
  }
  // The quality counts only while ray tracing is on.
  const auto quality_only = demo_level_game();
  quality_only->rt_quality = 3;
  EXPECT_EQ(gpu_configuration_fingerprint(*quality_only), base);
}

TEST(GpuConfiguration, TheFirstAndAnUnchangedConfigurationRetireNothing) {
  GpuConfigurationMark mark;
  int calls = 0;
  const auto finish = [&calls] {
    ++calls;
    return true;
  };
  EXPECT_FALSE(retire_gpu_configuration(mark, 7, finish));
  EXPECT_FALSE(retire_gpu_configuration(mark, 7, finish));
  EXPECT_EQ(calls, 0);
  testing::ForcedTrace trace(diagnostics::kTraceGpu);
  diagnostics::ScopedCapture capture;
  EXPECT_TRUE(retire_gpu_configuration(mark, 8, finish));
  EXPECT_EQ(calls, 1);
  EXPECT_THAT(capture.lines(), ElementsAre("gpu-settings: retired previous configuration"));
}

// A device that cannot finish its work costs one warning, not the program.
TEST(GpuConfiguration, AFailedRetirementWarnsOnceAndGoesOn) {
  GpuConfigurationMark mark;
  const auto failing = [] { return SDL_SetError("device lost"); };
  diagnostics::ScopedCapture capture;
  retire_gpu_configuration(mark, 1, failing);
  for (uint64_t fingerprint = 2; fingerprint < 5; ++fingerprint) {
    EXPECT_NO_THROW(retire_gpu_configuration(mark, fingerprint, failing));
  }
  EXPECT_THAT(capture.lines(), ElementsAre("warning: GPU settings retirement: device lost"));
  EXPECT_EQ(mark.fingerprint, 4u);
  EXPECT_TRUE(mark.valid);
}

// The software renderer has no device to wait for: the window says so rather than pretending.
class GpuWorkOnSoftware : public LoopWindowTest {};

TEST_F(GpuWorkOnSoftware, FinishingGpuWorkFailsWithoutADevice) {
  SDL_ClearError();
  EXPECT_FALSE(window_->finish_gpu_work());
  EXPECT_STRNE(SDL_GetError(), "");
}

}  // namespace
}  // namespace zorvane::app
