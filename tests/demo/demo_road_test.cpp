// The demo played the way a player plays it, through the simulation's own logic tick only: the
// pad picks the first level in the pre-game menu and starts it, the ship flies the level firing
// and steering with the sound program answering, the level exit leads to the results, the
// planet map and the second level. In the middle of the flight the driver's save is taken and
// loaded into a freshly booted game, which then plays on exactly as the original does; so does a
// save taken during the planet map's briefing and loaded over that game, and the save from the
// flight loaded over it once more at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::testing {
namespace {

using simulation::GameFlowState;
using Phase = simulation::GameSimulation::FrontendPhase;

constexpr uint16_t kExitResults = 1;
constexpr uint8_t kRoadMusicAcknowledged = 2;  // "BGMCNT": the sound program echoed the tune
constexpr int kSaveAtLevelTick = 370;          // among the last wave
constexpr int kComparedTicks = 80;             // on through the level exit into the results
constexpr int kBriefingCompared = 80;          // from the briefing on into the second level
constexpr int kWholeStateEvery = 8;            // ticks between comparisons of the whole saved state

// The road of both editions: the menu fades out after Start; the results end and fade out; the
// planet map fades in, waits for the ship, then the chosen planet flashes, is drawn alone, scrolls
// and zooms, its briefing is typed and leaves to black.
const std::vector<DemoStep> kRoad = {
    {GameFlowState::kPregameMenu, Phase::kNormal},
    {GameFlowState::kPregameMenu, Phase::kPregameStartChosen},
    {GameFlowState::kLevel, Phase::kNormal},
    {GameFlowState::kStageResults, Phase::kNormal},
    {GameFlowState::kStageResults, Phase::kResultsFinishing},
    {GameFlowState::kPlanetMap, Phase::kPlanetMapFadingIn},
    {GameFlowState::kPlanetMap, Phase::kPlanetMapWaiting},
    {GameFlowState::kPlanetMap, Phase::kPlanetChosen},
    {GameFlowState::kPlanetMap, Phase::kPlanetDrawnAlone},
    {GameFlowState::kPlanetMap, Phase::kPlanetScrolling},
    {GameFlowState::kPlanetMap, Phase::kPlanetZooming},
    {GameFlowState::kPlanetMap, Phase::kBriefingText},
    {GameFlowState::kPlanetMap, Phase::kBriefingLeaving},
    {GameFlowState::kLevel, Phase::kNormal},
};

// The pad on the menu: up to OPTIONS, into CHEATS, down to the level select and one step right
// (off to LEVEL1_1), back out twice, down to START GAME and Start.
constexpr uint16_t kMenuScript[] = {
    input::kButtonUp,   input::kButtonUp,    input::kButtonUp, input::kButtonA, input::kButtonA,
    input::kButtonDown, input::kButtonRight, input::kButtonB,  input::kButtonB, input::kButtonDown,
};

// In flight: fire held, weaving left and right now and then.
uint16_t road_pad(int tick) {
  constexpr uint16_t kWeave[] = {0, input::kButtonLeft, 0, input::kButtonRight};
  return static_cast<uint16_t>(input::kButtonB | kWeave[(tick / 40) % 4]);
}

// Between levels: A tapped over and over, as a player hurries the screens on.
uint16_t screen_pad(int tick) {
  return tick % 2 == 0 ? input::kButtonA : 0;
}

// What a tick shows of the game to compare two runs by: where it is, the objects, its ports.
using ObjectView = std::tuple<uint16_t, int32_t, int32_t, int32_t, uint32_t, uint8_t, uint16_t>;
struct TickView {
  DemoStep step;
  std::vector<ObjectView> objects;
  std::vector<std::tuple<uint8_t, uint8_t, uint32_t>> port_writes;
  std::vector<uint8_t> sound_commands;
  uint64_t strategies_run = 0;
  bool operator==(const TickView&) const = default;
};

TickView view_of(const DemoGame& demo, const simulation::GameTickResult& result) {
  TickView view;
  view.step = demo.step();
  view.sound_commands = result.sound_commands;
  view.strategies_run = result.strategies_run;
  for (const uint16_t handle : demo.game.pool.active_handles()) {
    const simulation::GameObject& o = demo.game.pool.at(handle);
    view.objects.emplace_back(handle, o.world_x, o.world_y, o.world_z, o.strategy, o.hp, o.shape);
  }
  for (const simulation::ApuPortWrite& write : result.apu_port_writes) {
    view.port_writes.emplace_back(write.port, write.value, write.clock);
  }
  return view;
}

// The facts of the first level's flight.
struct RoadFlight {
  int ticks = 0;
  int32_t start_z = 0;
  int32_t end_z = 0;
  uint16_t exit_code = 0;
  uint8_t specials = 0;
  uint8_t specials_dead = 0;
  uint16_t score = 0;
  uint8_t tune = 0;
  bool music_acknowledged = false;
  bool enemy_moved = false;
  size_t most_lasers = 0;
  size_t most_shots = 0;
  size_t most_explosions = 0;
  size_t most_particles = 0;
  size_t sound_commands = 0;
  uint8_t shield = 0;
  size_t enemies_at_save = 0;
};

class DemoRoad : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    edition_ = std::make_unique<DemoEdition>(demo_edition(GetParam()));
    demo_ = std::make_unique<DemoGame>(*edition_, DemoSoundPorts::kSoundProgram);
  }

  // Takes the driver's save of the road and loads it into the copy (booted afresh the first
  // time); the copy then takes the road's next `ticks` ticks alongside.
  DemoGame::Saved load_copy(int ticks) {
    DemoGame::Saved saved = demo_->save();
    if (!copy_) copy_ = std::make_unique<DemoGame>(*edition_, DemoSoundPorts::kSoundProgram);
    copy_->load(saved);
    compare_left_ = ticks;
    windows_.emplace_back();
    return saved;
  }

  // One tick of the road; the loaded copy, while it runs, takes the same tick and must show the
  // same game. The comparison stops at the first difference.
  simulation::GameTickResult tick(uint16_t held) {
    const simulation::GameTickResult result = demo_->tick(held);
    if (!copy_ || compare_left_ == 0) return result;
    const simulation::GameTickResult copied = copy_->tick(held);
    Window& window = windows_.back();
    window.pads.push_back(held);
    window.views.push_back(view_of(*demo_, result));
    // Everything else the game holds: host state, objects, the console with its RAM.
    const bool whole = window.views.size() % kWholeStateEvery == 1 || compare_left_ == 1;
    const bool states_differ = whole && copy_->game.save_state() != demo_->game.save_state();
    if (view_of(*copy_, copied) != window.views.back() || states_differ) {
      ADD_FAILURE() << "the loaded game differs at tick " << window.views.size() - 1
                    << " after save " << windows_.size()
                    << (states_differ ? " (its saved state)" : "");
      compare_left_ = 0;
      return result;
    }
    --compare_left_;
    return result;
  }

  RoadFlight fly_first_level() {
    RoadFlight flight{.start_z = demo_->player().world_z};
    std::map<uint16_t, int32_t> first_seen_x;  // drone handle -> its x when first seen
    for (; flight.ticks < 1000 && demo_->game.flow_state == GameFlowState::kLevel; ++flight.ticks) {
      if (flight.ticks == kSaveAtLevelTick) {
        saved_ = load_copy(kComparedTicks);
        flight.enemies_at_save = count("DRONE_STRAT") + count("SPINNER_STRAT");
      }
      flight.sound_commands += tick(road_pad(flight.ticks)).sound_commands.size();
      // The exit may be taken in the tick the cartridge writes it: the level is still in place.
      if (flight.exit_code == 0 && (flight.exit_code = demo_->exit_code()) != 0) {
        flight.end_z = demo_->player().world_z;
        flight.specials = demo_->byte("SPECIALOBJTOTAL");
        flight.specials_dead = demo_->byte("SPECIALS_DEAD");
        flight.score = demo_->word("PLAYERSCORE");
        flight.shield = demo_->body().hp;
      }
      if (demo_->game.flow_state != GameFlowState::kLevel) break;
      if (flight.tune == 0) flight.tune = demo_->byte("BGM_MUSIC");
      flight.music_acknowledged |= demo_->byte("BGMCNT") == kRoadMusicAcknowledged;
      flight.most_lasers = std::max(flight.most_lasers, count("LASER_STRAT"));
      flight.most_shots = std::max(flight.most_shots, count("SHOT_STRAT"));
      flight.most_explosions = std::max(flight.most_explosions, count("EXPLODE_STRAT"));
      flight.most_particles = std::max(flight.most_particles, demo_->game.particles.active_count());
      for (const uint16_t handle : demo_->objects_with_strategy("DRONE_STRAT")) {
        const int32_t x = demo_->game.pool.at(handle).world_x;
        const auto [seen, fresh] = first_seen_x.emplace(handle, x);
        flight.enemy_moved |= !fresh && seen->second != x;
      }
    }
    return flight;
  }

  size_t count(const std::string& strategy) const {
    return demo_->objects_with_strategy(strategy).size();
  }
  std::unique_ptr<DemoEdition> edition_;
  std::unique_ptr<DemoGame> demo_;
  // The ticks of the road after a save: the pads and what the original showed.
  struct Window {
    std::vector<uint16_t> pads;
    std::vector<TickView> views;
  };

  DemoGame::Saved saved_;           // in flight
  std::unique_ptr<DemoGame> copy_;  // booted afresh, then the saves loaded
  int compare_left_ = 0;
  std::vector<Window> windows_;
};

TEST_P(DemoRoad, FromTheMenuThroughTheFirstLevelAndItsResultsToTheSecondLevel) {
  DemoGame& demo = *demo_;
  for (const uint16_t button : kMenuScript) demo.tap(button);
  ASSERT_EQ(demo.game.selected_level_name(), "LEVEL1_1");
  ASSERT_EQ(demo.step(), kRoad.front());
  tick(input::kButtonStart);
  for (int i = 0; i < 100 && demo.game.flow_state == GameFlowState::kPregameMenu; ++i) tick(0);
  ASSERT_EQ(demo.game.flow_state, GameFlowState::kLevel);
  ASSERT_EQ(demo.player().strategy, demo.address("PLAYER_STRAT"));
  const uint8_t lives = demo.byte("LIVES");

  const RoadFlight flight = fly_first_level();
  ASSERT_EQ(demo.game.flow_state, GameFlowState::kStageResults);
  EXPECT_EQ(flight.exit_code, kExitResults);
  EXPECT_EQ(demo.game.level_exit_code, kExitResults);
  EXPECT_GT(flight.ticks, 300);  // the level takes its time
  EXPECT_GT(flight.end_z - flight.start_z, 9000);
  EXPECT_EQ(flight.specials, 12);  // every enemy of the level came
  EXPECT_GE(flight.specials_dead, 2);
  EXPECT_EQ(flight.score, 10 * flight.specials_dead);
  EXPECT_TRUE(flight.enemy_moved);
  EXPECT_GT(flight.most_lasers, 0U);
  EXPECT_GT(flight.most_shots, 0U);
  EXPECT_GT(flight.most_explosions, 0U);
  EXPECT_GT(flight.most_particles, 0U);
  EXPECT_GT(flight.shield, 0);
  EXPECT_LT(flight.shield, 40);  // some shots found the ship
  EXPECT_EQ(demo.byte("LIVES"), lives);
  EXPECT_NE(flight.tune, 0);
  EXPECT_TRUE(flight.music_acknowledged);
  EXPECT_GE(flight.sound_commands, 20U);  // the lasers' and explosions' effects
  EXPECT_GT(flight.enemies_at_save, 0U);  // the save holds a fight

  // A second save while the briefing types, loaded over the copy (which had gone on into the
  // results), compared to the end of the road.
  constexpr DemoStep kBriefing{GameFlowState::kPlanetMap, Phase::kBriefingText};
  uint32_t planned_map = 0;
  for (int i = 0; i < 600 && demo.game.flow_state != GameFlowState::kLevel; ++i) {
    if (windows_.size() == 1 && demo.step() == kBriefing) load_copy(kBriefingCompared);
    tick(screen_pad(i));
    if (demo.game.flow_state == GameFlowState::kPlanetMap && planned_map == 0) {
      planned_map = demo.game.pending_level_map;
    }
  }
  EXPECT_EQ(demo.steps, kRoad);
  ASSERT_EQ(windows_.size(), 2U);
  EXPECT_EQ(windows_[0].views.size(), static_cast<size_t>(kComparedTicks));
  EXPECT_GT(windows_[1].views.size(), 50U);
  EXPECT_EQ(planned_map, demo.address("LEVEL1_2"));
  ASSERT_EQ(demo.game.flow_state, GameFlowState::kLevel);
  EXPECT_EQ(demo.word("STAGE"), 1);
  EXPECT_LT(demo.player().world_z, 100);  // at the start of the new level
  for (int i = 0; i < 30; ++i) tick(0);
  EXPECT_NE(demo.byte("BGM_MUSIC"), flight.tune);  // the second level's own tune
  EXPECT_EQ(demo.byte("BGMCNT"), kRoadMusicAcknowledged);
  EXPECT_EQ(demo.game.flow_state, GameFlowState::kLevel);

  // The save in flight loaded over the copy once more, now in the second level: the same ticks
  // follow again.
  copy_->load(saved_);
  for (size_t i = 0; i < windows_[0].views.size(); ++i) {
    const simulation::GameTickResult result = copy_->tick(windows_[0].pads[i]);
    ASSERT_TRUE(view_of(*copy_, result) == windows_[0].views[i]) << "tick " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoRoad, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Ov") : std::string("Retail");
                         });

}  // namespace
}  // namespace zorvane::testing
