// The demo's screens as a player sees them: each comes up to full brightness soon after it is
// entered and has gone dark before the next one. The game runs through the real logic tick with
// the driver's video phases one at a time, and the display (the map machine's brightness and
// fade) is looked at after each phase and each tick; the samples fall into screens wherever the
// flow state's screen or the scene changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::testing {
namespace {

using simulation::GameFlowState;

enum class Screen {
  kMenu,
  kTitle,
  kIntro,
  kControls,
  kLevel,
  kResults,
  kPlanetMap,
  kGameOver,
  kContinue,
  kEnding,
  kOther
};

const char* name_of(Screen screen) {
  static constexpr const char* kNames[] = {"menu",     "title",   "intro",      "controls",
                                           "level",    "results", "planet map", "game over",
                                           "continue", "ending",  "other"};
  return kNames[static_cast<int>(screen)];
}

Screen screen_of(GameFlowState flow) {
  switch (flow) {
    case GameFlowState::kPregameMenu:
    case GameFlowState::kOvPregameMenu:
      return Screen::kMenu;
    case GameFlowState::kTitle:
      return Screen::kTitle;
    case GameFlowState::kIntro:
      return Screen::kIntro;
    case GameFlowState::kControlsTestFlight:
    case GameFlowState::kControlsMenu:
      return Screen::kControls;
    case GameFlowState::kTraining:
    case GameFlowState::kLevel:
      return Screen::kLevel;
    case GameFlowState::kStageResults:
      return Screen::kResults;
    case GameFlowState::kPlanetMapFirstEntry:
    case GameFlowState::kPlanetMap:
      return Screen::kPlanetMap;
    case GameFlowState::kGameOver:
      return Screen::kGameOver;
    case GameFlowState::kContinueScreen:
      return Screen::kContinue;
    case GameFlowState::kCredits:
    case GameFlowState::kGameEnded:
      return Screen::kEnding;
    default:
      return Screen::kOther;
  }
}

// What the display showed at one moment.
struct Sample {
  Screen screen;
  uint64_t scene;
  uint8_t brightness;
  int8_t fade_step;
  bool lit() const { return fade_step == 0 && brightness == 15; }
  bool dark() const { return fade_step == 0 && brightness == 0; }
};

// A stretch of samples of one screen and scene.
struct Segment {
  Screen screen;
  std::vector<Sample> samples;
};

// A screen of a road (another one in the OV edition where the editions differ) and the samples
// (video phases and ticks) within which it must be lit; 0 for a last screen that is only entered.
// Some screens are passed in one edition only, and the retail edition passes some in the dark
// without showing them.
struct Expected {
  Screen screen;
  int lit_within = 0;
  std::optional<Screen> in_ov = std::nullopt;
  bool only_in_ov = false;
  bool dark_in_retail = false;
  Screen in(bool ov) const { return ov && in_ov ? *in_ov : screen; }
};

constexpr int kFadeIn = 40;       // one step a phase from black, with the ticks' samples between
constexpr int kControlsIn = 200;  // the controls screen's 90 black phases come first

class DisplayWatch {
 public:
  explicit DisplayWatch(DemoGame& demo) : demo_(demo) {
    demo_.after_video_phase = [this] { sample(); };
    sample();
  }
  ~DisplayWatch() { demo_.after_video_phase = nullptr; }
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  void tick(uint16_t held) {
    demo_.tick(held);
    sample();
  }
  bool lit() const { return segments_.back().samples.back().lit(); }
  Screen screen() const { return segments_.back().screen; }
  size_t screens() const { return segments_.size(); }

  // Ticks with the pad released until the screen is lit, at most `limit` ticks.
  bool wait_lit(int limit) {
    for (int i = 0; i < limit && !lit(); ++i) tick(0);
    return lit();
  }
  // Once lit, taps `button` every other tick until the next screen, at most `limit` ticks.
  bool tap_until_next_screen(uint16_t button, int limit) {
    const size_t screens_before = screens();
    if (!wait_lit(limit)) return false;
    for (int i = 0; i < limit && screens() == screens_before; ++i) tick(i % 2 == 0 ? button : 0);
    return screens() != screens_before;
  }
  // Taps `button` every other tick until `done()`, at most `limit` ticks.
  bool tap_until(uint16_t button, int limit, const std::function<bool()>& done) {
    for (int i = 0; i < limit && !done(); ++i) tick(i % 2 == 0 ? button : 0);
    return done();
  }
  // Holds `pad(tick)` until the next screen, at most `limit` ticks.
  bool hold_until_next_screen(const std::function<uint16_t(int)>& pad, int limit) {
    const size_t screens_before = screens();
    for (int i = 0; i < limit && screens() == screens_before; ++i) tick(pad(i));
    return screens() != screens_before;
  }

  // Every screen entered as expected, lit soon after its entry and dark at its end.
  void check(const std::vector<Expected>& whole_road, bool ov) const {
    std::vector<Expected> road;
    for (const Expected& screen : whole_road) {
      if (ov || !screen.only_in_ov) road.push_back(screen);
    }
    std::vector<Screen> seen;
    for (const Segment& segment : segments_) seen.push_back(segment.screen);
    std::vector<Screen> expected;
    for (const Expected& screen : road) expected.push_back(screen.in(ov));
    ASSERT_EQ(names(seen), names(expected));
    for (size_t i = 0; i < segments_.size(); ++i) {
      const Segment& segment = segments_[i];
      SCOPED_TRACE(std::to_string(i) + ": " + name_of(segment.screen));
      if (!ov && road[i].dark_in_retail) {
        for (const Sample& sample : segment.samples) EXPECT_EQ(sample.brightness, 0);
      } else if (road[i].lit_within != 0) {
        int first_lit = -1;
        for (size_t j = 0; j < segment.samples.size() && first_lit < 0; ++j) {
          if (segment.samples[j].lit()) first_lit = static_cast<int>(j);
        }
        EXPECT_GE(first_lit, 0) << "never lit";
        EXPECT_LT(first_lit, road[i].lit_within) << "lit only after " << first_lit << " samples";
      }
      if (i + 1 < segments_.size()) {
        const Sample& last = segment.samples.back();
        EXPECT_TRUE(last.dark()) << "left at brightness " << int{last.brightness} << ", fade "
                                 << int{last.fade_step};
      }
    }
  }

 private:
  static std::string names(const std::vector<Screen>& screens) {
    std::string text;
    for (const Screen screen : screens) text += std::string(name_of(screen)) + ", ";
    return text;
  }

  void sample() {
    const simulation::GameSimulation& game = demo_.game;
    const Sample now{.screen = screen_of(game.flow_state),
                     .scene = game.scene_serial,
                     .brightness = game.map_vm.brightness(),
                     .fade_step = game.map_vm.fade_step()};
    if (segments_.empty() || segments_.back().screen != now.screen ||
        segments_.back().samples.back().scene != now.scene) {
      segments_.push_back({.screen = now.screen, .samples = {}});
    }
    segments_.back().samples.push_back(now);
  }

  DemoGame& demo_;
  std::vector<Segment> segments_;
};

// In flight: fire held, weaving left and right now and then; the shield kept whole, so that
// only the road's own losses cost a ship.
uint16_t flight_pad(int tick) {
  constexpr uint16_t kWeave[] = {0, input::kButtonLeft, 0, input::kButtonRight};
  return static_cast<uint16_t>(input::kButtonB | kWeave[(tick / 40) % 4]);
}

// A road through the demo from a start map, and the screens it passes.
struct Road {
  const char* name;
  const char* start_map;
  std::function<void(DemoGame&, DisplayWatch&)> drive;
  std::vector<Expected> screens;
};

// The guardian's level: fire held and a bomb every 40 ticks.
uint16_t guardian_pad(int tick) {
  return static_cast<uint16_t>(input::kButtonB | (tick % 40 == 20 ? input::kButtonA : 0));
}

uint16_t released(int) {
  return 0;
}

// The ship loses its shield; with `last` it is the last ship.
void lose_ship(DemoGame& demo, bool last) {
  if (last) demo.set_byte("LIVES", 1);
  demo.body().hp = 0;
}

const Road kRoads[] = {
    {.name = "TitleBootedThenStart",
     .start_map = "TITLEMAP",
     .drive =
         [](DemoGame& demo, DisplayWatch& watch) {
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonStart, 300));
           ASSERT_TRUE(watch.wait_lit(200));
           (void)demo;
         },
     // The retail title leads to the controls screen, the OV title to the edition's own menu.
     .screens = {{.screen = Screen::kTitle, .lit_within = kFadeIn},
                 {.screen = Screen::kControls, .lit_within = kControlsIn, .in_ov = Screen::kMenu}}},
    {.name = "TitleAfterTheIntro",
     .start_map = "INTROMAP",
     .drive =
         [](DemoGame&, DisplayWatch& watch) {
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 300));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonStart, 300));
         },
     .screens = {{.screen = Screen::kIntro, .lit_within = kFadeIn},
                 {.screen = Screen::kTitle, .lit_within = kFadeIn},
                 {.screen = Screen::kControls, .in_ov = Screen::kMenu}}},
    {.name = "TrainingFromTheControlsScreen",
     .start_map = "CONTMAP",
     .drive =
         [](DemoGame& demo, DisplayWatch& watch) {
           // Start ends the test flight while the screen is still black; the menu's cursor is
           // on TRAINING.
           ASSERT_TRUE(watch.tap_until(input::kButtonStart, 400, [&] {
             return demo.flow() == GameFlowState::kControlsMenu;
           }));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 200));
           ASSERT_TRUE(watch.hold_until_next_screen([](int) { return input::kButtonB; }, 2000));
         },
     .screens = {{.screen = Screen::kControls, .lit_within = kControlsIn},
                 {.screen = Screen::kLevel, .lit_within = kFadeIn},
                 {.screen = Screen::kControls}}},
    {.name = "LevelsResultsRestartAndContinue",
     .start_map = "BOOT",
     .drive =
         [](DemoGame& demo, DisplayWatch& watch) {
           // The level select on the menu, then Start.
           demo.game.set_selected_level(11);
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonStart, 200));
           // The first level flown to its exit, the results, the planet map and its briefing.
           ASSERT_TRUE(watch.hold_until_next_screen(
               [&](int tick) {
                 demo.body().hp = 40;
                 return flight_pad(tick);
               },
               2000));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 400));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 1000));
           // The second level: a ship lost, the level again, the last ship lost.
           ASSERT_TRUE(watch.wait_lit(100));
           lose_ship(demo, false);
           ASSERT_TRUE(watch.hold_until_next_screen([](int) { return uint16_t{0}; }, 400));
           ASSERT_TRUE(watch.wait_lit(100));
           lose_ship(demo, true);
           ASSERT_TRUE(watch.hold_until_next_screen([](int) { return uint16_t{0}; }, 400));
           // Game over, the continue screen (YES), the planet map and the level again.
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonStart, 1000));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 400));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 1000));
           ASSERT_TRUE(watch.wait_lit(100));
         },
     .screens = {{.screen = Screen::kMenu, .lit_within = 1},
                 {.screen = Screen::kLevel, .lit_within = kFadeIn},
                 {.screen = Screen::kResults, .lit_within = kFadeIn},
                 {.screen = Screen::kPlanetMap, .lit_within = kFadeIn},
                 {.screen = Screen::kLevel, .lit_within = kFadeIn},
                 {.screen = Screen::kLevel, .lit_within = kFadeIn},
                 {.screen = Screen::kGameOver, .lit_within = kFadeIn},
                 {.screen = Screen::kContinue, .lit_within = kFadeIn},
                 {.screen = Screen::kPlanetMap, .lit_within = kFadeIn},
                 {.screen = Screen::kLevel, .lit_within = kFadeIn}}},
    {.name = "StartGameThroughTheFrontEndToTheFirstLevel",
     .start_map = "BOOT",
     .drive =
         [](DemoGame& demo, DisplayWatch& watch) {
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonStart, 200));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 400));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonStart, 300));
           if (demo.game.ov_rom) {
             ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonStart, 300));
           }
           // The test flight ends on Start; the controls menu's cursor goes down to the game.
           ASSERT_TRUE(watch.tap_until(input::kButtonStart, 400, [&] {
             return demo.flow() == GameFlowState::kControlsMenu;
           }));
           ASSERT_TRUE(watch.wait_lit(300));
           watch.tick(input::kButtonDown);
           watch.tick(0);
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 200));
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonA, 1000));
           ASSERT_TRUE(watch.wait_lit(100));
         },
     .screens = {{.screen = Screen::kMenu, .lit_within = 1},
                 {.screen = Screen::kIntro, .lit_within = kFadeIn},
                 {.screen = Screen::kTitle, .lit_within = kFadeIn},
                 {.screen = Screen::kMenu, .lit_within = kFadeIn, .only_in_ov = true},
                 {.screen = Screen::kControls, .lit_within = kControlsIn},
                 {.screen = Screen::kPlanetMap, .lit_within = kFadeIn},
                 {.screen = Screen::kLevel, .lit_within = kFadeIn}}},
    {.name = "TheGuardiansFallToTheCredits",
     .start_map = "BOOT",
     .drive =
         [](DemoGame& demo, DisplayWatch& watch) {
           demo.game.set_selected_level(12);
           ASSERT_TRUE(watch.tap_until_next_screen(input::kButtonStart, 200));
           demo.game.set_god_mode(true);
           ASSERT_TRUE(watch.hold_until_next_screen(guardian_pad, 4000));
           // The results, then the ending.
           ASSERT_TRUE(watch.hold_until_next_screen(released, 600));
           ASSERT_TRUE(watch.hold_until_next_screen(released, 800));
           ASSERT_TRUE(watch.wait_lit(100));
         },
     // The retail edition goes from the last stage's exit straight to the ending.
     .screens = {{.screen = Screen::kMenu, .lit_within = 1},
                 {.screen = Screen::kLevel, .lit_within = kFadeIn},
                 {.screen = Screen::kResults, .lit_within = kFadeIn, .dark_in_retail = true},
                 {.screen = Screen::kEnding, .lit_within = kFadeIn},
                 {.screen = Screen::kEnding, .lit_within = kFadeIn}}},
};

class DemoDisplay : public ::testing::TestWithParam<bool> {};

TEST_P(DemoDisplay, EveryScreenComesUpLitAndGoesDarkBeforeTheNext) {
  const DemoEdition edition = demo_edition(GetParam());
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    DemoGame demo(edition, DemoSoundPorts::kConsoleEcho, road.start_map);
    DisplayWatch watch(demo);
    road.drive(demo, watch);
    watch.check(road.screens, GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoDisplay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Ov") : std::string("Retail");
                         });

}  // namespace
}  // namespace zorvane::testing
