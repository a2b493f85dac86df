// Level launch and scene changes: the music the level select loads, the stage start, the map
// preparation through the cartridge's start-up routine and the per-scene reset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/simulation/game/call_log.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using namespace call_log;

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The three markers lie above the largest music number in the cases, 31, so a logged 99, 98 or 97
// cannot be mistaken for a "DO_BGM_tu" routine.
constexpr uint8_t kMapMusic = 99;
constexpr uint8_t kInitGame = 98;
constexpr uint8_t kGamePalette = 97;

// A one-byte map placed under the chosen level's symbol, so that stages such as "LEVEL1_3" and
// "LEVEL3_2" have something to launch.
const std::vector<uint8_t> kEndOfMap = {2};

struct MusicCase {
  const char* name;
  bool ov = false;
  // Two decimal digits, route then stage: 32 means route 3, stage 2, and becomes "LEVEL3_2".
  uint8_t level;
  std::vector<const char*> music_routines;  // "DO_BGM_tu" routines present, logged as tu
  // Compared with the log element by element, so a wrong order, a repeat or an extra call fails as
  // much as a missing one.
  std::vector<uint8_t> calls;
};

// The route's music up to the chosen stage, then the map music; the OV edition loads none.
TEST(LevelLaunch, LevelSelectLoadsTheMusicTheRouteWouldHave) {
  // For level 13 the expected log is 10, 11, 12: the route's entry music and the stages before the
  // chosen one. Routine 13 exists in the first case and still must stay out of the log. A routine
  // the cartridge lacks is skipped without stopping the launch, and level 32 must not pick up
  // route 1's routine 10.
  const MusicCase cases[] = {
      {.name = "third stage, all three routines",
       .level = 13,
       .music_routines = {"DO_BGM_10", "DO_BGM_11", "DO_BGM_12", "DO_BGM_13"},
       .calls = {10, 11, 12, kMapMusic, kInitGame}},
      {.name = "third stage, one routine missing",
       .level = 13,
       .music_routines = {"DO_BGM_10", "DO_BGM_12"},
       .calls = {10, 12, kMapMusic, kInitGame}},
      {.name = "first stage",
       .level = 11,
       .music_routines = {"DO_BGM_10", "DO_BGM_11"},
       .calls = {kMapMusic, kInitGame}},
      {.name = "second route",
       .level = 32,
       .music_routines = {"DO_BGM_10", "DO_BGM_30", "DO_BGM_31"},
       .calls = {30, 31, kMapMusic, kInitGame}},
      {.name = "enhanced edition",
       .ov = true,
       .level = 13,
       .music_routines = {"DO_BGM_10", "DO_BGM_11", "DO_BGM_12"},
       .calls = {kInitGame}},
  };
  for (const MusicCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    const std::string level_name =
        "LEVEL" + std::to_string(c.level / 10) + "_" + std::to_string(c.level % 10);
    cartridge.data(level_name, kEndOfMap);
    for (const char* routine : c.music_routines) {
      // Skips the seven characters of "DO_BGM_", so "DO_BGM_12" logs 12. A name with another
      // prefix length would log a wrong number or make stoi throw.
      log_calls(cartridge, routine, static_cast<uint8_t>(std::stoi(std::string(routine + 7))));
    }
    // Installed for the OV case as well, so its absence from that log means the launch did not
    // call it, not that the routine was missing.
    log_calls(cartridge, "DO_BGM_MAP", kMapMusic);
    log_calls(cartridge, "INITGAME_L", kInitGame);
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    game.set_selected_level(c.level);
    // Ends the test here if the setter did not keep the level, because the map address and the
    // music list below both depend on it.
    ASSERT_EQ(game.selected_level, c.level);
    // A stale pending map and a cleared laser flag, the opposite of what the launch must leave, so
    // the checks for 0 and true cannot pass by default.
    game.pending_level_map = 0x123456;
    game.apply_default_laser = false;

    EXPECT_TRUE(Access::launch_selected_level(game));
    EXPECT_THAT(logged_calls(game), ElementsAreArray(c.calls));
    const uint32_t map = rig.address(level_name);
    // The map address is split: the low fifteen bits go to MAPPTR and the bits from 16 up to
    // MAPBANK. An address of 0x05A123 would give 0x2123 and 0x05.
    EXPECT_EQ(rig.word("MAPPTR"), map & 0x7FFF);
    EXPECT_EQ(rig.byte("MAPBANK"), map >> 16);
    EXPECT_EQ(game.flow_state, GameFlowState::kLevel);
    EXPECT_EQ(game.frontend_phase, GameSimulation::FrontendPhase::kNormal);
    EXPECT_EQ(game.pending_level_map, 0U);
    EXPECT_EQ(game.route_stage, rig.word("STAGE"));
    EXPECT_TRUE(game.apply_default_laser);
  }
}

// A refused launch has to return false before it has any effect: no cartridge routine called, the
// flow still in the pregame menu and no new scene counted.
TEST(LevelLaunch, LevelSelectLaunchesNothingItCannot) {
  struct RefusalCase {
    const char* name;
    uint8_t level;
    bool options_over_game = false;
  };
  const RefusalCase cases[] = {
      {.name = "level select off", .level = 0},
      {.name = "options open over a game", .level = 11, .options_over_game = true},
      {.name = "no such map", .level = 25},
  };
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // With both routines logging, an empty log shows that the launch stopped before reaching either
  // of them.
  log_calls(cartridge, "DO_BGM_MAP", kMapMusic);
  log_calls(cartridge, "INITGAME_L", kInitGame);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    // Set directly instead of through set_selected_level, so that 25 reaches the launch whatever
    // the setter would do with it and the launch itself has to refuse it.
    game.selected_level = c.level;
    game.runtime_options_toggled = c.options_over_game;
    const uint64_t serial = game.scene_serial;
    EXPECT_FALSE(Access::launch_selected_level(game));
    EXPECT_THAT(logged_calls(game), IsEmpty());
    EXPECT_EQ(game.flow_state, GameFlowState::kPregameMenu);
    EXPECT_EQ(game.scene_serial, serial);
  }
}

// While the planet map is active, routes 0 and 1 trade places on launch and route 2 keeps its
// number. With route_active false the number is taken as it stands, so 0 remains 0.
TEST(LevelLaunch, PendingStageStartsInTheLevelNumbering) {
  struct RouteCase {
    bool route_active;
    uint8_t route;
    uint8_t route_after;
  };
  const RouteCase cases[] = {
      {.route_active = true, .route = 0, .route_after = 1},
      {.route_active = true, .route = 1, .route_after = 0},
      {.route_active = true, .route = 2, .route_after = 2},
      {.route_active = false, .route = 0, .route_after = 0},
  };
  const testing::GameCartridge cartridge = testing::GameCartridge::retail();
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.route) + (c.route_active ? " on the planet map" : ""));
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    game.route_active = c.route_active;
    game.map_vm.write_native_byte(rig.address("WHICHROUTE"), c.route);
    // The stage number, unlike the route, is not translated: the launch copies this 4 into
    // route_stage.
    game.map_vm.write_native_word(rig.address("STAGE"), 4);
    game.pending_level_map = rig.address("LEVEL1_1");
    game.flow_frame_count = 9;
    game.apply_default_laser = false;

    Access::launch_pending_stage(game);
    EXPECT_EQ(rig.byte("WHICHROUTE"), c.route_after);
    // The launch must clear the flag along with the translation. Were it left set, a second launch
    // would swap the route back, 0 to 1 and then 1 to 0.
    EXPECT_FALSE(game.route_active);
    EXPECT_EQ(game.route_stage, 4);
    EXPECT_EQ(game.pending_level_map, 0U);
    EXPECT_TRUE(game.apply_default_laser);
    EXPECT_EQ(game.flow_state, GameFlowState::kLevel);
    EXPECT_EQ(game.flow_frame_count, 0U);
    // The map machine holds the full address with bit 15 set, although MAPPTR receives it without
    // that bit.
    EXPECT_EQ(game.map_vm.map_pc(), rig.address("LEVEL1_1"));
  }
}

TEST(LevelLaunch, MapPreparationHandsTheCartridgeTheMapWithBit15Clear) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  log_calls(cartridge, "INITGAME_L", kInitGame);
  GameRig rig(cartridge);
  GameSimulation& game = rig.game;
  const uint32_t map = rig.address("LEVEL1_1");
  // If bit 15 were clear in the address, the masked and unmasked values would be equal and the
  // MAPPTR check below would prove nothing.
  ASSERT_NE(map & 0x8000, 0U);
  const uint64_t serial = game.scene_serial;

  Access::initialize_native_map(game, map);
  EXPECT_EQ(rig.word("MAPPTR"), map & 0x7FFF);
  EXPECT_EQ(rig.byte("MAPBANK"), map >> 16);
  EXPECT_THAT(logged_calls(game), ElementsAreArray({kInitGame}));
  // The map machine took over the map the cartridge prepared.
  EXPECT_EQ(game.map_vm.map_pc(), map);
  EXPECT_TRUE(game.map_vm.ended());
  // Preparation rebuilds the list of tracked objects from the pool, so handles from the previous
  // scene do not linger in it.
  EXPECT_EQ(game.tracked_handles, game.pool.active_handles());
  // One preparation counts as exactly one new scene; code that compares serials would otherwise
  // see an extra change or miss this one.
  EXPECT_EQ(game.scene_serial, serial + 1);
}

TEST(LevelLaunch, GamePaletteOnlyWhenTheMapLeftTheTextColoursBlack) {
  struct PaletteCase {
    const char* name;
    uint16_t colour;  // written to all sixteen words of entries 112-127
    // Below zero means no entry is lit. The one lit case uses 127, the last entry of the range, so
    // a scan that stops early would miss it and call the routine wrongly.
    int lit_entry = -1;
    bool called;
  };
  const PaletteCase cases[] = {
      {.name = "black", .colour = 0x0000, .called = true},
      {.name = "black with bit 15", .colour = 0x8000, .called = true},
      {.name = "one entry lit", .colour = 0x8000, .lit_entry = 127, .called = false},
      {.name = "all lit", .colour = 0x7FFF, .called = false},
  };
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // SETGAMEPAL_L is the call under test. It is expected when the colour bits 0 to 14 of entries
  // 112 to 127 are zero; bit 15 does not count, which is why 0x8000 passes for black.
  log_calls(cartridge, "SETGAMEPAL_L", kGamePalette);
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    const uint32_t palette = rig.address("PAL0PALETTE");
    // Entries are two bytes wide, so the loop writes the words at offsets 224 to 254 from the
    // palette's start.
    for (uint32_t entry = 112; entry < 128; ++entry) {
      game.map_vm.write_native_word(palette + 2 * entry, c.colour);
    }
    if (c.lit_entry >= 0) {
      // A single low bit is the smallest colour that is not black, and it must be enough to
      // suppress the call.
      game.map_vm.write_native_word(palette + 2 * static_cast<uint32_t>(c.lit_entry), 0x0001);
    }
    // Drops whatever the rig's own start logged, so that the comparison covers just the
    // preparation that follows.
    clear_logged_calls(game);
    Access::initialize_native_map(game, rig.address("LEVEL1_1"));
    EXPECT_EQ(logged_calls(game),
              c.called ? std::vector<uint8_t>{kGamePalette} : std::vector<uint8_t>{});
  }
}

TEST(LevelLaunch, MapPreparationFindsThePlayerThroughTheCartridgesPointer) {
  const testing::GameCartridge cartridge = testing::GameCartridge::retail();
  GameRig rig(cartridge);
  GameSimulation& game = rig.game;
  const std::vector<uint16_t> objects = game.pool.active_handles();
  // Takes the second active object, so the scene the rig starts with needs at least two.
  const uint16_t companion = objects[1];
  const uint32_t pointer = rig.address("INTERNALPLAYPT");

  // INTERNALPLAYPT holds a record's 16-bit address, not a pool handle; the preparation has to
  // translate it back and give the handle to both the game and the map machine.
  game.map_vm.write_native_word(pointer, game.map_vm.original_object_pointer(companion));
  Access::initialize_native_map(game, rig.address("LEVEL1_1"));
  EXPECT_EQ(game.player_handle, companion);
  EXPECT_EQ(game.map_vm.player(), companion);

  // A pointer off the records, or at a free record, leaves the player as it was.
  for (const uint16_t stray : {uint16_t{0x0339}, uint16_t{0}}) {
    game.map_vm.write_native_word(pointer, stray);
    Access::initialize_native_map(game, rig.address("LEVEL1_1"));
    EXPECT_EQ(game.player_handle, companion);
  }
  const uint16_t free_record = game.pool.free_handles().front();
  // Handles count from 1 and records are 56 bytes long: handle 1 sits at ALBLKS and handle 3 at
  // ALBLKS + 112. The cast keeps the low sixteen bits, the part a pointer word can hold.
  const auto record = static_cast<uint16_t>(rig.address("ALBLKS") + (free_record - 1) * 56);
  // Confirms that the address names a real record, so the preparation must turn it down because
  // the record is free, not because the pointer is malformed.
  ASSERT_EQ(game.map_vm.native_object_handle(record), free_record);
  game.map_vm.write_native_word(pointer, record);
  Access::initialize_native_map(game, rig.address("LEVEL1_1"));
  EXPECT_EQ(game.player_handle, companion);
}

TEST(LevelLaunch, MapMachineStartRunsTheScriptWithoutTheCartridge) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  log_calls(cartridge, "INITGAME_L", kInitGame);
  // With false as the last argument the rig comes up through the map machine alone: INITGAME_L is
  // in the cartridge but does not appear in the log, while the script has still run to its end and
  // one scene is counted.
  GameRig rig(cartridge, "LEVEL1_1", {}, false);
  GameSimulation& game = rig.game;
  EXPECT_THAT(logged_calls(game), IsEmpty());
  EXPECT_TRUE(game.map_vm.ended());
  EXPECT_EQ(game.scene_serial, 1U);

  // Set so that the next check shows start_map itself lifting the pause.
  game.paused = true;
  Access::start_map(game, "LEVEL1_1");
  EXPECT_FALSE(game.paused);
  EXPECT_EQ(game.scene_serial, 2U);
  EXPECT_THAT([&] { Access::start_map(game, "NOSUCHMAP"); },
              ::testing::ThrowsMessage<std::runtime_error>(
                  ::testing::StrEq("missing game ROM symbol: NOSUCHMAP")));
}

// Each field gets a value unlike its cleared one before the reset, so a line dropped from the
// reset shows up as a failed check. The flow state and its frame count, and the briefing's exit
// countdown, must come through unchanged.
TEST(LevelLaunch, SceneResetClearsThePerSceneStateOnly) {
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  GameSimulation& game = rig.game;
  game.flow_state = GameFlowState::kPlanetMap;
  game.frontend_phase = GameSimulation::FrontendPhase::kBriefingText;
  game.flow_frame_count = 33;
  game.phase_frame_count = 12;
  game.planet_cheat_active = true;
  game.paused = true;
  game.pace_drift = 1.5;
  game.logic_tick_count = 8;
  game.tracked_handles = {1, 2};
  game.remembered_boss_music = 7;
  game.boss_music_message = true;
  game.circle_effect.active = true;
  game.colour_window.valid = true;
  game.window_wipe_kind = 3;
  game.briefing_text_1 = 0x12345;
  game.briefing_active = true;
  game.briefing_exit_countdown = 40;
  game.deferred_msu_track = 3;
  game.deferred_msu_delay = 50;
  game.results_task_running = true;
  game.music_resend_reload = 90;
  game.music_resend_pending = true;
  for (const char* byte : {"WINDOWMODE", "CIRCLEAFF", "DOAWIPE", "DOINGWIPE"}) {
    game.map_vm.write_native_byte(rig.address(byte), 0x5A);
  }
  // 0x5A in both halves of the word, so clearing just one byte would be noticed.
  for (const char* word : {"WINDOWPTR", "CIRCLEANIM", "CIRCLEOBJ", "CIRCLERAD"}) {
    game.map_vm.write_native_word(rig.address(word), 0x5A5A);
  }
  game.map_vm.bridge().set_bg2_vertical_offsets_enabled(true);
  game.map_vm.bridge().set_native_model_draw({.active = true, .shape = 9});

  Access::reset_scene_transition_state(game);
  EXPECT_EQ(game.flow_state, GameFlowState::kPlanetMap);
  EXPECT_EQ(game.flow_frame_count, 33U);
  EXPECT_EQ(game.frontend_phase, GameSimulation::FrontendPhase::kNormal);
  EXPECT_EQ(game.phase_frame_count, 0U);
  EXPECT_FALSE(game.planet_cheat_active);
  EXPECT_FALSE(game.paused);
  EXPECT_EQ(game.pace_drift, 0.0);
  EXPECT_EQ(game.logic_tick_count, 0U);
  EXPECT_TRUE(game.tracked_handles.empty());
  // The remembered music goes back to having no value, which differs from a remembered track
  // number 0.
  EXPECT_FALSE(game.remembered_boss_music.has_value());
  EXPECT_FALSE(game.boss_music_message);
  // Compared as a whole with a default-built state, so fields the test did not set are covered
  // too.
  EXPECT_EQ(game.circle_effect, CircleEffectState{});
  EXPECT_EQ(game.colour_window, ColourWindow{});
  EXPECT_EQ(game.window_wipe_kind, 0);
  EXPECT_EQ(game.briefing_text_1, 0U);
  EXPECT_FALSE(game.briefing_active);
  EXPECT_EQ(game.briefing_exit_countdown, 40) << "present_frame still counts it down";
  EXPECT_FALSE(game.deferred_msu_track.has_value());
  EXPECT_EQ(game.deferred_msu_delay, 0);
  EXPECT_FALSE(game.results_task_running);
  EXPECT_EQ(game.music_resend_reload, 0);
  EXPECT_FALSE(game.music_resend_pending);
  for (const char* byte : {"WINDOWMODE", "CIRCLEAFF", "DOAWIPE", "DOINGWIPE"}) {
    EXPECT_EQ(rig.byte(byte), 0) << byte;
  }
  for (const char* word : {"WINDOWPTR", "CIRCLEANIM", "CIRCLEOBJ", "CIRCLERAD"}) {
    EXPECT_EQ(rig.word(word), 0) << word;
  }
  const Wdc65816& console = game.map_vm.bridge();
  EXPECT_FALSE(console.ppu_state().bg2_vertical_offsets_enabled);
  EXPECT_FALSE(console.ppu_state().bg2_horizontal_offsets_enabled);
  const NativeModelDrawState& model = console.native_model_draw();
  EXPECT_FALSE(model.active);
  EXPECT_EQ(model.shape, 0);
  // The cleared model draw is not all zeros: these two rest at 112 and 96, so a reset that merely
  // zeroed the state would fail here.
  EXPECT_EQ(model.vanish_x, 112);
  EXPECT_EQ(model.vanish_y, 96);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
