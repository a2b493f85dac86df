// The demo cartridge played through the simulation's own logic tick, as the program plays it:
// booted from "BOOT" into the pre-game menu, the level select and Start launch the first level,
// and there the ship flies and fires, the enemies come and move, and the sound program answers
// the game's requests through the console's sound ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::testing {
namespace {

using simulation::GameFlowState;

constexpr uint8_t kFirstLevel = 11;  // the level select's LEVEL1_1
constexpr uint8_t kSecondLevel = 12;
constexpr uint8_t kMusicSent = 1;          // "BGMCNT": the tune's number is on port 0
constexpr uint8_t kMusicAcknowledged = 2;  // and the sound program echoed it

class DemoGameTick : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { edition_ = std::make_unique<DemoEdition>(demo_edition(GetParam())); }
  std::unique_ptr<DemoGame> launched(DemoSoundPorts ports) {
    auto demo = std::make_unique<DemoGame>(*edition_, ports);
    demo->launch_level(kFirstLevel, 100);
    return demo;
  }

  std::unique_ptr<DemoEdition> edition_;
};

// Start on the menu's main page fades the menu out, then launches the level the level select
// names, or without one the intro.
TEST_P(DemoGameTick, StartInThePregameMenuLaunchesTheSelectedLevel) {
  struct Case {
    uint8_t level;
    const char* name;
    GameFlowState ends_in;
  };
  const Case cases[] = {
      {.level = kFirstLevel, .name = "LEVEL1_1", .ends_in = GameFlowState::kLevel},
      {.level = kSecondLevel, .name = "LEVEL1_2", .ends_in = GameFlowState::kLevel},
      {.level = 0, .name = "OFF", .ends_in = GameFlowState::kIntro},
  };
  std::vector<uint8_t> tunes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoGame demo(*edition_, DemoSoundPorts::kConsoleEcho);
    EXPECT_EQ(demo.game.flow_state, GameFlowState::kPregameMenu);
    demo.game.set_selected_level(c.level);
    ASSERT_EQ(demo.game.selected_level_name(), c.name);
    demo.tick(input::kButtonStart);
    EXPECT_EQ(demo.game.flow_state, GameFlowState::kPregameMenu);
    EXPECT_EQ(demo.game.frontend_phase,
              simulation::GameSimulation::FrontendPhase::kPregameStartChosen);
    int ticks = 1;
    for (; ticks < 100 && demo.game.flow_state == GameFlowState::kPregameMenu; ++ticks) {
      demo.tick(0);
    }
    EXPECT_EQ(demo.game.flow_state, c.ends_in);
    EXPECT_EQ(demo.game.frontend_phase, simulation::GameSimulation::FrontendPhase::kNormal);
    EXPECT_GT(ticks, 2);  // the menu fades out first
    if (c.ends_in == GameFlowState::kLevel) {
      EXPECT_NE(demo.game.player_handle, 0);
      EXPECT_EQ(demo.player().strategy, demo.address("PLAYER_STRAT"));
      tunes.push_back(demo.byte("BGM_MUSIC"));
    }
  }
  ASSERT_EQ(tunes.size(), 2U);
  EXPECT_NE(tunes[0], tunes[1]);  // each level starts its own tune
}

// The music and effect handshakes wait for the sound program's echo on the console's ports:
// with the uploaded program answering they complete, with nobody answering they stall.
TEST_P(DemoGameTick, TheSoundProgramAnswersTheGamesRequests) {
  struct Case {
    const char* name;
    DemoSoundPorts ports;
    uint8_t music_state;
    size_t fewest_effects;
    size_t most_effects;
  };
  const Case cases[] = {
      {.name = "program",
       .ports = DemoSoundPorts::kSoundProgram,
       .music_state = kMusicAcknowledged,
       .fewest_effects = 5,
       .most_effects = 100},
      {.name = "deaf",
       .ports = DemoSoundPorts::kDeaf,
       .music_state = kMusicSent,
       .fewest_effects = 0,
       .most_effects = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = launched(c.ports);
    DemoGame& demo = *run;
    ASSERT_EQ(demo.game.flow_state, GameFlowState::kLevel);
    std::vector<uint8_t> effects;
    for (int i = 0; i < 60; ++i) {
      const auto result = demo.tick(i % 8 == 0 ? input::kButtonB : 0);
      effects.insert(effects.end(), result.sound_commands.begin(), result.sound_commands.end());
    }
    EXPECT_NE(demo.byte("BGM_MUSIC"), 0);  // the level's tune
    EXPECT_EQ(demo.byte("BGMCNT"), c.music_state);
    EXPECT_GE(effects.size(), c.fewest_effects);
    EXPECT_LE(effects.size(), c.most_effects);
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoGameTick, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Ov") : std::string("Retail");
                         });

}  // namespace
}  // namespace zorvane::testing
