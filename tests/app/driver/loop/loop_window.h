// A hidden window on the software renderer for the frame loop's tests that act on the window,
// with SDL's video subsystem for the suite, and the demo's first level to take settings from.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/window/window.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::app {

// The demo in its first level, as a run's simulation, on the Software renderer.
inline std::unique_ptr<simulation::GameSimulation> demo_level_game() {
  static const testing::DemoEdition edition = testing::demo_edition(false);
  auto game = std::make_unique<simulation::GameSimulation>(edition.rom, edition.symbols, "LEVEL1_1",
                                                           std::span<const uint8_t>(), true);
  game->renderer_mode = simulation::RendererMode::kSoftware;
  return game;
}

class LoopWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The offscreen driver's own framebuffer, as the window suites use it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  LoopWindowTest() {
    // No GPU device can be made: a GPU request always ends on Software, on any machine.
    environment_.set("SDL_GPU_DRIVER", "no-such-driver");
    window_ = std::make_unique<Window>(simulation::RendererMode::kSoftware, nullptr, false,
                                       render::RendererBackend::kAuto, nullptr, false, 0, 0);
  }

  testing::ScopedEnvironment environment_;
  std::unique_ptr<Window> window_;
};

}  // namespace zorvane::app
