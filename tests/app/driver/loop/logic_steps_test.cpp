// The logic steps of a frame, run the driver's way on the demo's first level: the presentation
// values a frame blends between are those of the last two ticks, however many ticks ran since
// the frame before.
#include "app/driver/loop/logic_steps.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <span>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/loop/layout_editors.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/loop/tick_continuity.h"
#include "app/window/window.h"
#include "audio/msu/msu1_pack.h"
#include "audio/output/audio_output.h"
#include "fake_editor_host.h"
#include "fake_loop_host.h"
#include "tests/support/demo_editions.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

class TicksOfAFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO)) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO); }

  TicksOfAFrame() {
    window_ = std::make_unique<Window>(simulation::RendererMode::kSoftware, nullptr, false,
                                       render::RendererBackend::kAuto, nullptr, false, 0, 0);
    process_.window = window_.get();
    loop_.running = true;
    run_.game = std::make_unique<simulation::GameSimulation>(
        edition_.rom, edition_.symbols, "LEVEL1_1", std::span<const uint8_t>{}, true);
    run_.symbols = bind_presentation_symbols(edition_.symbols, false, false);
    run_.audio = std::make_unique<audio::AudioOutput>(pack_);
    run_.audio->prime(run_.game->map_vm.bridge(), "LEVEL1_1");
    run_.frame_resources = std::make_unique<FrameResources>(edition_.rom, edition_.symbols, 1);
    run_.frame_preparation =
        std::make_unique<FramePreparation>(*run_.frame_resources, run_.symbols);
    run_.frame_preparation->start_ticks(*run_.game);
  }

  // Single steps until the next logic tick has run; the camera it left.
  timing::TransformSnapshot step_to_next_tick() {
    const uint64_t ticks = run_.logic_ticks;
    for (int step = 0; step < 16 && run_.logic_ticks == ticks; ++step) {
      run_logic_steps(process_, loop_, run_, host_, editors_, nullptr, 1);
    }
    EXPECT_EQ(run_.logic_ticks, ticks + 1);
    return view_transform(*run_.game, run_.symbols);
  }

  const testing::DemoEdition edition_ = testing::demo_edition(false);
  testing::TempFolder folder_;
  audio::Msu1Pack pack_{folder_.path() / "none.pak"};
  std::unique_ptr<Window> window_;
  ProcessState process_;
  RestartState loop_;
  RunState run_;
  testing::FakeLoopHost host_;
  testing::FakeEditorHost editor_host_;
  LayoutEditors editors_{run_.loop, loop_, host_, editor_host_};
};

TEST_F(TicksOfAFrame, AFrameAfterTwoTicksBlendsTheLastTwo) {
  // The ship flies on along the level's path: every tick moves the camera.
  for (int tick = 0; tick < 30; ++tick) step_to_next_tick();
  const timing::TransformSnapshot first = step_to_next_tick();
  const timing::TransformSnapshot second = step_to_next_tick();
  ASSERT_NE(first.position, second.position);

  const FramePreparation& preparation = *run_.frame_preparation;
  EXPECT_EQ(preparation.ticks().previous().camera.position, first.position);
  EXPECT_EQ(preparation.ticks().previous().camera.angles, first.angles);
  EXPECT_EQ(preparation.ticks().current().camera.position, second.position);
  EXPECT_EQ(preparation.ticks().current().camera.angles, second.angles);
}

}  // namespace
}  // namespace zorvane::app
