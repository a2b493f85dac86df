// The native pre-game menu around its rows: buttons that count once, the cursor, START GAME and
// its fade into the level select or the intro, the options over a running game, the level-select
// list and the language.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using input::kButtonA;
using input::kButtonB;
using input::kButtonDown;
using input::kButtonLeft;
using input::kButtonStart;
using input::kButtonUp;
using input::TickInput;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint8_t kMenuMove = 0x11;
constexpr uint8_t kMenuStart = 0x10;

TickInput press(uint16_t buttons) {
  return {.held = buttons, .pressed = buttons};
}

TickInput hold(uint16_t buttons) {
  return {.held = buttons};
}

// A button still held counts once; released and pressed again it counts again.
TEST(PregameMenu, HeldButtonsCountOncePerPress) {
  struct Step {
    TickInput input;
    uint32_t display_mode;  // page 0, row 3: Left steps it backwards, A forwards
  };
  const std::vector<Step> steps = {
      {press(kButtonLeft), 5}, {press(kButtonLeft), 5},  // a second Left while held: ignored
      {hold(kButtonLeft), 5},  {hold(0), 5},
      {press(kButtonLeft), 4}, {press(kButtonLeft | kButtonA), 5},  // A still counts
      {press(kButtonA), 5},  // A is latched while held, Left still held over
  };
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  game.pregame_row = 3;
  for (size_t i = 0; i < steps.size(); ++i) {
    Access::tick_pregame_menu(game, steps[i].input);
    EXPECT_EQ(static_cast<uint32_t>(game.display_mode), steps[i].display_mode) << "step " << i;
  }
  Access::tick_pregame_menu(game, hold(0));
  Access::tick_pregame_menu(game, press(kButtonA));
  EXPECT_EQ(game.display_mode, DisplayMode::kStandard4By3);
}

TEST(PregameMenu, ReturnFromTheDriversScreensWaitsForTheConfirmButtonsToBeReleased) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  game.return_to_pregame_options(5);  // SWAP A/B + Y/X
  EXPECT_EQ(game.pregame_page, PregamePage::kOptions);
  EXPECT_EQ(game.pregame_row, 5);
  EXPECT_EQ(game.menu_button_latch, 0x9080);

  Access::tick_pregame_menu(game, press(kButtonA));  // the A that closed the driver's screen
  EXPECT_FALSE(game.swap_face_buttons);
  EXPECT_THAT(rig.queued_sounds(), IsEmpty());
  Access::tick_pregame_menu(game, hold(0));
  Access::tick_pregame_menu(game, press(kButtonA));
  EXPECT_TRUE(game.swap_face_buttons);

  // Outside the menu (a level without the options open) nothing changes.
  GameRig level(testing::GameCartridge::retail(), "LEVEL1_1");
  level.game.return_to_pregame_options(5);
  EXPECT_EQ(level.game.pregame_page, PregamePage::kMain);
  EXPECT_EQ(level.game.menu_button_latch, 0);
}

TEST(PregameMenu, CursorWalksThePagesOrderAndWraps) {
  struct CursorCase {
    PregamePage page;
    uint8_t row;
    uint16_t buttons;
    uint8_t row_after;
    bool sound = true;
  };
  const CursorCase cases[] = {
      {.page = PregamePage::kMain, .row = 0, .buttons = kButtonDown, .row_after = 1},
      {.page = PregamePage::kMain, .row = 0, .buttons = kButtonUp, .row_after = 16},
      {.page = PregamePage::kMain, .row = 16, .buttons = kButtonDown, .row_after = 0},
      {.page = PregamePage::kMain, .row = 43, .buttons = kButtonUp, .row_after = 3},
      // A row the page does not list counts as its first.
      {.page = PregamePage::kOptions, .row = 99, .buttons = kButtonDown, .row_after = 15},
      {.page = PregamePage::kCheats, .row = 99, .buttons = kButtonUp, .row_after = 6},
      {.page = PregamePage::kGlobalEnhancements,
       .row = 23,
       .buttons = kButtonDown,
       .row_after = 29},
      {.page = PregamePage::kGameUpdates, .row = 3, .buttons = kButtonDown, .row_after = 0},
      // Up wins over Down.
      {.page = PregamePage::kStereoscopic,
       .row = 0,
       .buttons = kButtonUp | kButtonDown,
       .row_after = 5},
  };
  const testing::GameCartridge cartridge = testing::GameCartridge::retail();
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.page)) + "/" + std::to_string(c.row));
    GameRig rig(cartridge);
    rig.game.pregame_page = c.page;
    rig.game.pregame_row = c.row;
    Access::tick_pregame_menu(rig.game, press(c.buttons));
    EXPECT_EQ(rig.game.pregame_page, c.page);
    EXPECT_EQ(rig.game.pregame_row, c.row_after);
    EXPECT_THAT(rig.queued_sounds(), ElementsAreArray(std::vector<uint8_t>{kMenuMove}));
  }
}

TEST(PregameMenu, CursorMovesBeforeTheRowReacts) {
  GameRig rig(testing::GameCartridge::retail());
  rig.game.pregame_row = 43;  // INTEGER SCALING; RENDERER is next
  Access::tick_pregame_menu(rig.game, press(kButtonDown | kButtonA));
  EXPECT_EQ(rig.game.pregame_row, 4);
  EXPECT_FALSE(rig.game.integer_scaling);
  EXPECT_EQ(rig.game.gpu_renderer, 1);  // GPU to GPU FAST
  EXPECT_THAT(rig.queued_sounds(), ElementsAre(kMenuMove, kMenuMove));
}

TEST(PregameMenu, StartAnywhereOnTheMainPageFadesOutThenLaunchesTheLevelOrTheIntro) {
  struct StartCase {
    const char* name;
    uint8_t selected_level;
    GameFlowState flow_after;
  };
  const StartCase cases[] = {
      {.name = "no level chosen", .selected_level = 0, .flow_after = GameFlowState::kIntro},
      {.name = "level select", .selected_level = 11, .flow_after = GameFlowState::kLevel},
      {.name = "level no longer selectable",
       .selected_level = 25,
       .flow_after = GameFlowState::kIntro},
  };
  const testing::GameCartridge cartridge = testing::GameCartridge::retail();
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    game.selected_level = c.selected_level;
    game.pregame_row = 3;  // DISPLAY: Start needs no row of its own
    Access::tick_pregame_menu(game, press(kButtonStart));
    EXPECT_EQ(game.frontend_phase, GameSimulation::FrontendPhase::kPregameStartChosen);
    EXPECT_EQ(game.map_vm.fade_step(), -1);
    EXPECT_EQ(game.phase_frame_count, 0U);
    EXPECT_THAT(rig.queued_sounds(), ElementsAre(kMenuStart));

    // Fading: the menu waits and reacts to nothing.
    Access::tick_pregame_menu(game, press(kButtonLeft));
    EXPECT_EQ(game.flow_state, GameFlowState::kPregameMenu);
    EXPECT_EQ(game.display_mode, DisplayMode::kStandard4By3);

    game.map_vm.set_display_brightness(0);  // the fade has ended
    Access::tick_pregame_menu(game, {});
    EXPECT_EQ(game.flow_state, c.flow_after);
    EXPECT_EQ(game.frontend_phase, GameSimulation::FrontendPhase::kNormal);
  }
}

// Through the logic tick: the video phases run the fade, the menu then starts the intro.
TEST(PregameMenu, StartGameThroughTheTickEndsInTheIntro) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  game.tick(press(kButtonStart));
  EXPECT_EQ(game.frontend_phase, GameSimulation::FrontendPhase::kPregameStartChosen);
  for (int i = 0; i < 20 && game.flow_state == GameFlowState::kPregameMenu; ++i) game.tick({});
  EXPECT_EQ(game.flow_state, GameFlowState::kIntro);
  EXPECT_EQ(game.intro_black_frames, 15);
}

TEST(PregameMenu, StartOnlyCountsOnTheMainPage) {
  GameRig rig(testing::GameCartridge::retail());
  rig.game.pregame_page = PregamePage::kOptions;
  Access::tick_pregame_menu(rig.game, press(kButtonStart));
  EXPECT_EQ(rig.game.frontend_phase, GameSimulation::FrontendPhase::kNormal);
  EXPECT_THAT(rig.queued_sounds(), IsEmpty());
}

// Over a running game: RESUME closes the options; in the driver's own menu START GAME asks for
// a new run. Both end the tick without taking the pending sound-port writes.
TEST(PregameMenu, OptionsOverARunningGame) {
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  GameSimulation& game = rig.game;
  game.video_phases_presented = 2;
  ASSERT_TRUE(game.toggle_runtime_options());
  EXPECT_TRUE(game.runtime_options_toggled);
  EXPECT_TRUE(game.runtime_options_running);
  EXPECT_EQ(game.saved_video_phases, 2);
  EXPECT_EQ(game.pregame_page, PregamePage::kMain);
  EXPECT_EQ(game.pregame_row, 14);
  EXPECT_TRUE(game.toggle_runtime_options());  // closes them again
  EXPECT_FALSE(game.runtime_options_toggled);
  EXPECT_FALSE(game.runtime_options_running);
  ASSERT_TRUE(game.toggle_runtime_options());

  game.video_phases_presented = 0;
  const uint32_t ticks = game.flow_frame_count;
  game.map_vm.write_native_byte(0x2141, 0x5A);  // a sound-port write still pending
  GameTickResult result = Access::tick_pregame_menu(game, press(kButtonDown));
  EXPECT_EQ(game.flow_frame_count, ticks) << "the game stands still";
  EXPECT_EQ(result.apu_port_writes.size(), 1U);

  game.map_vm.write_native_byte(0x2141, 0x5B);
  result = Access::tick_pregame_menu(game, press(kButtonStart));  // RESUME
  EXPECT_TRUE(result.apu_port_writes.empty());
  EXPECT_FALSE(game.runtime_options_toggled);
  EXPECT_FALSE(game.runtime_options_running);
  EXPECT_EQ(game.video_phases_presented, 2);
  EXPECT_EQ(game.flow_state, GameFlowState::kLevel);
  EXPECT_EQ(game.map_vm.bridge().take_apu_port_writes().size(), 1U);

  // The driver's menu over a game that is not running: a new run.
  game.runtime_options_running = true;
  game.pregame_row = 15;
  result = Access::tick_pregame_menu(game, press(kButtonA));
  EXPECT_TRUE(game.restart_requested);
  EXPECT_TRUE(game.runtime_options_running);
  EXPECT_EQ(game.frontend_phase, GameSimulation::FrontendPhase::kNormal);
}

TEST(PregameMenu, OptionsDoNotOpenOverThePregameMenu) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  game.pregame_page = PregamePage::kCheats;
  game.pregame_row = 2;
  game.video_phases_presented = 3;
  EXPECT_FALSE(game.toggle_runtime_options());
  EXPECT_FALSE(game.runtime_options_toggled);
  EXPECT_FALSE(game.runtime_options_running);
  EXPECT_EQ(game.pregame_page, PregamePage::kCheats);
  EXPECT_EQ(game.pregame_row, 2);
  EXPECT_EQ(game.saved_video_phases, 0);
}

TEST(PregameMenu, LevelSelectListComesFromTheSymbolMap) {
  struct LevelCase {
    const char* name;
    bool ov = false;
    std::vector<const char*> add = {};
    std::vector<const char*> remove = {};
    std::vector<uint8_t> levels;
  };
  const LevelCase cases[] = {
      {.name = "no LEVEL names", .remove = {"LEVEL1_1"}, .levels = {0}},
      {.name = "first route only", .add = {"LEVEL1_2", "LEVEL1_3"}, .levels = {0, 11, 12, 13}},
      // Units 0 and routes past the edition's last are not levels.
      {.name = "retail routes 1-3",
       .add = {"LEVEL3_9", "LEVEL2_0", "LEVEL4_1", "level2_5"},
       .levels = {0, 11, 25, 39}},
      {.name = "enhanced edition routes 1-7",
       .ov = true,
       .add = {"LEVEL4_1", "LEVEL7_9", "LEVEL8_1"},
       .levels = {0, 11, 41, 79}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = edition_cartridge(c.ov);
    const std::vector<uint8_t> end_of_map = {2};
    for (const char* name : c.add) cartridge.data(name, end_of_map);
    for (const char* name : c.remove) cartridge.without(name);
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    EXPECT_EQ(game.selectable_levels(), c.levels);

    // LEVEL SELECT on the cheats page walks the list and wraps.
    game.pregame_page = PregamePage::kCheats;
    game.pregame_row = 1;
    std::vector<uint8_t> walked;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      Access::tick_pregame_menu(game, press(input::kButtonRight));
      Access::tick_pregame_menu(game, hold(0));
      walked.push_back(game.selected_level);
    }
    std::vector<uint8_t> expected(c.levels.begin() + 1, c.levels.end());
    expected.push_back(0);
    EXPECT_EQ(walked, expected);
  }
}

TEST(PregameMenu, SelectedLevelAndItsName) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.data("LEVEL3_7", std::vector<uint8_t>{2});
  GameRig rig(cartridge);
  GameSimulation& game = rig.game;
  EXPECT_EQ(game.selected_level_name(), "OFF");
  game.set_selected_level(37);
  EXPECT_EQ(game.selected_level, 37);
  EXPECT_EQ(game.selected_level_name(), "LEVEL3_7");
  game.set_selected_level(25);  // no "LEVEL2_5"
  EXPECT_EQ(game.selected_level, 0);
  game.set_selected_level(11);
  EXPECT_EQ(game.selected_level_name(), "LEVEL1_1");
}

TEST(PregameMenu, LanguageOutsideTheTableIsEnglish) {
  GameRig rig(testing::GameCartridge::retail());
  rig.game.set_language(4);
  EXPECT_EQ(rig.game.language, 4);
  rig.game.set_language(6);
  EXPECT_EQ(rig.game.language, 0);
}

// The menu's entry: its colours, full brightness, its own defaults and a new scene.
TEST(PregameMenu, EntryStartsFromTheMenusDefaults) {
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  GameSimulation& game = rig.game;
  game.timing_mode = TimingMode::kUnlocked;
  game.presentation_fps = 120;
  game.god_mode = true;
  game.music_volume = 30;
  game.rumble = false;
  game.render_scale = RenderScale::kScale5;
  game.bloom = 2;  // not one of the menu's defaults
  game.pregame_page = PregamePage::kStereoscopic;
  game.pregame_row = 4;
  game.pending_nuke_handles = {7};
  game.map_vm.set_display_brightness(3);
  const uint64_t serial = game.scene_serial;

  Access::enter_pregame_menu(game);
  EXPECT_EQ(game.flow_state, GameFlowState::kPregameMenu);
  EXPECT_EQ(game.frontend_phase, GameSimulation::FrontendPhase::kNormal);
  EXPECT_EQ(game.timing_mode, TimingMode::kOriginal);
  EXPECT_EQ(game.presentation_fps, 60);
  EXPECT_FALSE(game.god_mode);
  EXPECT_EQ(game.music_volume, 100);
  EXPECT_TRUE(game.rumble);
  EXPECT_EQ(game.render_scale, RenderScale::kScale1);
  EXPECT_EQ(game.bloom, 2);
  EXPECT_EQ(game.pregame_page, PregamePage::kMain);
  EXPECT_EQ(game.pregame_row, 0);
  EXPECT_TRUE(game.pending_nuke_handles.empty());
  EXPECT_EQ(game.map_vm.brightness(), 15);
  EXPECT_EQ(game.scene_serial, serial + 1);
  const auto& cgram = game.map_vm.bridge().ppu_state().cgram;
  EXPECT_THAT(std::vector<uint16_t>(cgram.begin() + 112, cgram.begin() + 128),
              ElementsAre(0x0000, 0x14A5, 0x0000, 0x0000, 0x7D20, 0x0000, 0x0000, 0x56B5, 0x0000,
                          0x0000, 0x03FF, 0x0000, 0x0000, 0x6318, 0x7FFF, 0x0000));
}

}  // namespace
}  // namespace zorvane::simulation::game_test
