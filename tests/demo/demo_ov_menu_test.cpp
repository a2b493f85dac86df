// The enhanced edition's own menu of the demo cartridge as the logic tick runs it: opened after
// the ending, faded in, driven by the pad one cartridge frame per tick, its god-mode switch
// carried into the game, START GAME faded out and handed over to the controls screen, and a save
// taken in the middle of it that ticks on like the game it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::testing {
namespace {

using simulation::GameFlowState;
using simulation::GameSimulation;
using Phase = GameSimulation::FrontendPhase;

// One tick with the button pressed, then one with the pad released.
void tap(GameSimulation& game, uint16_t button) {
  game.tick({.held = button, .pressed = button});
  game.tick({});
}

// Video phases until a fade has run its course.
template <typename Done>
void present_until(GameSimulation& game, Done done) {
  for (int phase = 0; phase < 200 && !done(); ++phase) game.present_frame();
  ASSERT_TRUE(done());
}

TEST(DemoOvMenu, TheTickRunsTheMenuFromTheEndingToTheControlsScreen) {
  const DemoEdition edition = demo_edition(true);
  DemoGame flight(edition, DemoSoundPorts::kConsoleEcho, "CREDITSMAP");
  GameSimulation& game = flight.game;

  // Start after the ending opens the menu.
  game.ending_reached = true;
  game.tick({.held = input::kButtonStart, .pressed = input::kButtonStart});
  ASSERT_EQ(game.flow_state, GameFlowState::kOvPregameMenu);
  ASSERT_EQ(game.frontend_phase, Phase::kOvMenuFadingIn);
  present_until(game, [&] { return game.frontend_phase == Phase::kNormal; });

  // The cursor down to GOD MODE and switched on: the cartridge's switch reaches the game.
  EXPECT_FALSE(game.god_mode);
  tap(game, input::kButtonDown);
  tap(game, input::kButtonA);
  EXPECT_EQ(flight.byte("GODMODE"), 1);
  EXPECT_TRUE(game.god_mode);
  tap(game, input::kButtonUp);

  // A save in the middle of the menu: the restored game's task goes on alike.
  const std::unique_ptr<GameSimulation> restored = game.restored_state(game.save_state());
  for (GameSimulation* copy : {&game, restored.get()}) {
    copy->tick({.held = input::kButtonStart, .pressed = input::kButtonStart});
    EXPECT_EQ(copy->frontend_phase, Phase::kOvMenuStartChosen);
  }
  EXPECT_EQ(game.save_state(), restored->save_state());

  present_until(game,
                [&] { return game.map_vm.fade_step() == 0 && game.map_vm.brightness() == 0; });
  game.tick({});
  EXPECT_EQ(game.flow_state, GameFlowState::kControlsTestFlight);
  EXPECT_EQ(game.frontend_phase, Phase::kControlsBlack);
  EXPECT_TRUE(game.god_mode);
}

}  // namespace
}  // namespace zorvane::testing
