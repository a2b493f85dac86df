// The scenery and player situations a test run sets up: a background list entry and the OV
// menu's background on the demo cartridge, and the revival, upgrade flash and core defeat on the
// demo with the symbols it lacks added at free addresses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/driver/test_runs/fixtures.h"
#include "assets/symbol_map.h"
#include "fixture_game.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Applies the scenery and player fixtures to demo games and reads the outcome from the map
// machine's memory and the object pool. The first tests use the demo's own symbols through
// FixtureGame. The PlayerFixtures class extends the symbol map, so that the player fixtures find
// their names, and the tests write the checkpoint memory themselves where one is needed. A missing
// symbol leads to a printed skip, an unmet condition to an exception with a fixed text.
TEST(SceneFixtures, BackgroundLoadsTheListEntryAsTheMapMachinesBackground) {
  FixtureGame demo(true, "LEVEL1_1");
  TestRunSettings test = fixture_test_run();
  test.background = "BG_1_2";
  EXPECT_EQ(demo.apply(test), "");
  // The machine keeps a background as its distance from the start of the list, not as an address:
  // an entry 0x40 bytes in is held as 0x0040.
  const auto offset = static_cast<uint16_t>(demo.at("BG_1_2") - demo.at("BGLISTS"));
  EXPECT_EQ(demo.game.map_vm.background(), offset);
  EXPECT_EQ(demo.game.map_vm.read_native_word(demo.at("CURRENTBG")), offset);
  EXPECT_EQ(demo.game.map_vm.read_native_byte(demo.at("BGFLAGS")) & 0x04, 0);
}

TEST(SceneFixtures, FixturesWhoseSymbolsTheDemoLacksAreSkippedAndSaySo) {
  struct Case {
    const char* name;
    bool ov;
    const char* map;
    void (*set)(TestRunSettings&);
    const char* line;
  };
  // BG_1_2 is known to the enhanced demo but not to the retail one, so the first row fails on the
  // edition and the second on the name. The revival with a frame prints nothing although its
  // symbols are missing too, because it is left to apply_scheduled_revival.
  const Case cases[] = {
      {"retail background list", false, "LEVEL1_1",
       [](TestRunSettings& t) { t.background = "BG_1_2"; },
       "test-fixture: skipped=ZORVANE_TEST_BACKGROUND missing=BG_1_2\n"},
      {"unknown entry", true, "LEVEL1_1", [](TestRunSettings& t) { t.background = "BG_9_9"; },
       "test-fixture: skipped=ZORVANE_TEST_BACKGROUND missing=BG_9_9\n"},
      {"revival", false, "LEVEL1_1", [](TestRunSettings& t) { t.revival = true; },
       "test-fixture: skipped=ZORVANE_TEST_REVIVAL missing=MAPRESTARTBANK\n"},
      {"revival at a frame waits for the loop", false, "LEVEL1_1",
       [](TestRunSettings& t) { t.revival = true, t.revival_frame = 30; }, ""},
      {"upgrade flash", false, "LEVEL1_1", [](TestRunSettings& t) { t.upgrade_flash = true; },
       "test-fixture: skipped=ZORVANE_TEST_UPGRADE_FLASH missing=FLASHPLAYER_ISTRAT\n"},
      {"core defeat", false, "LEVEL1_1", [](TestRunSettings& t) { t.core_defeat = true; },
       "test-fixture: skipped=ZORVANE_TEST_CORE_DEFEAT missing=BOSS_8_0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureGame demo(c.ov, c.map);
    const uint16_t background = demo.game.map_vm.background();
    TestRunSettings test = fixture_test_run();
    c.set(test);
    EXPECT_EQ(demo.apply(test), c.line);
    EXPECT_EQ(demo.game.map_vm.background(), background);
  }
}

TEST(SceneFixtures, OvMenuBackgroundStepsTheMenuToTheChoice) {
  FixtureGame demo(true, "TITLEMAP");
  TestRunSettings test = fixture_test_run();
  test.ov_menu_background = "5";
  EXPECT_EQ(demo.apply(test), "ov-menu-background: choice=5 page=2 row=15\n");
  EXPECT_EQ(demo.game.flow_state, GameFlowState::kOvPregameMenu);
  // The printed line gives only the fixture's account; this byte shows that the choice reached the
  // menu's own memory.
  EXPECT_EQ(demo.game.map_vm.read_native_byte(demo.at("PGBG")), 5);
}

TEST(SceneFixtures, OvMenuBackgroundRefusesWhatItCannotDo) {
  struct Case {
    bool ov;
    const char* choice;
    // The default lets rows leave the scroll out; null then means that the setting is not touched.
    const char* scroll = nullptr;
    const char* message;
  };
  // The first row has a valid choice on the wrong edition. Then 37 is one past the range, and "5x"
  // has to fail as a whole although it starts with a digit. The last row keeps a valid choice, so
  // that the check of the scroll is reached, and 256 is one past a byte.
  const Case cases[] = {
      {.ov = false,
       .choice = "5",
       .message = "OV menu background fixture requires OV and a choice 0..36 or 99"},
      {.ov = true,
       .choice = "37",
       .message = "OV menu background fixture requires OV and a choice 0..36 or 99"},
      {.ov = true,
       .choice = "5x",
       .message = "OV menu background fixture requires OV and a choice 0..36 or 99"},
      {.ov = true,
       .choice = "5",
       .scroll = "256",
       .message = "OV menu reference scroll must be 0..255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FixtureGame demo(c.ov, "TITLEMAP");
    TestRunSettings test = fixture_test_run();
    test.ov_menu_background = c.choice;
    if (c.scroll != nullptr) test.ov_menu_scroll_x = c.scroll;
    // Called directly, since a throw inside demo.apply would leave the stderr capture open.
    EXPECT_THAT([&] { apply_test_fixtures(test, demo.demo.symbols, demo.game); },
                ThrowsMessage<std::runtime_error>(StrEq(c.message)));
  }
}

// The retail demo in its first level, with the player-situation symbols it lacks placed at
// free work RAM ($7FF000 on) and the strategies at the ship's own shape and strategy.
class PlayerFixtures : public ::testing::Test {
 protected:
  // The places are two bytes apart, so a word written to one does not reach into the next.
  static constexpr uint32_t kRestartBank = 0x7FF000;
  static constexpr uint32_t kRestart = 0x7FF002;
  static constexpr uint32_t kRestartBackground = 0x7FF004;
  // The strategy addresses are only compared as values; the tests do not step the game once one
  // has been assigned.
  static constexpr uint32_t kDeadStrategy = 0x01A000;
  static constexpr uint32_t kFlashStrategy = 0x01A100;
  static constexpr uint32_t kCoreDeathStrategy = 0x01A200;

  PlayerFixtures()
      : symbols_(with_player_symbols()), game_(edition().rom, symbols_, "LEVEL1_1", {}, true) {}

  static const testing::DemoEdition& edition() { return fixture_edition(false); }
  static assets::SymbolMap with_player_symbols() {
    std::string text;
    for (const auto& [name, addresses] : edition().symbols.entries()) {
      // The map is rebuilt as text, and a name with several addresses gets one line for each, so
      // none is lost on the way.
      for (const uint32_t address : addresses) text += name + " $" + hex(address) + "\n";
    }
    // This game runs on the edition's own symbols because the extended map, which needs the ship's
    // shape, does not exist yet.
    const FixtureGame ship_game(false, "LEVEL1_1");
    const uint16_t ship = ship_game.game.pool.at(ship_game.game.player_handle).shape;
    // The core's symbol gets the ship's shape id with bank 01 in front, so an id of 0x8123 becomes
    // $018123. The ship then counts as the core, although an object holds only the low 16 bits.
    text += "MAPRESTARTBANK $" + hex(kRestartBank) + "\nMAPRESTART $" + hex(kRestart) +
            "\nRESTARTBG $" + hex(kRestartBackground) + "\nPLAYERDEAD_ISTRAT $" +
            hex(kDeadStrategy) + "\nFLASHPLAYER_ISTRAT $" + hex(kFlashStrategy) +
            "\nBOSS8DIE_ISTRAT $" + hex(kCoreDeathStrategy) + "\nBOSS_8_0 $" +
            hex(0x010000 | ship) + "\n";
    return assets::SymbolMap::parse(text);
  }
  static std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
  }
  std::string apply(const TestRunSettings& test) {
    ::testing::internal::CaptureStderr();
    // Use this only for fixtures expected to succeed: a throw here would skip the next line and
    // leave the capture open.
    apply_test_fixtures(test, symbols_, game_);
    return ::testing::internal::GetCapturedStderr();
  }
  simulation::GameObject& player() { return game_.pool.at(game_.player_handle); }
  uint32_t at(const char* name) const { return symbols_.find(name).front(); }

  // The symbols have to be declared before the game, because members are built in this order and
  // the game's constructor takes the finished map.
  assets::SymbolMap symbols_;
  simulation::GameSimulation game_;
};

TEST_F(PlayerFixtures, RevivalNeedsTheCheckpointThenSendsTheShipBackToIt) {
  TestRunSettings test = fixture_test_run();
  test.revival = true;
  // The symbols are found this time, but nothing has been written to the checkpoint memory, so the
  // fixture throws instead of skipping.
  EXPECT_THAT([&] { apply_test_fixtures(test, symbols_, game_); },
              ThrowsMessage<std::runtime_error>(
                  StrEq("Forced revival requires an initialized map checkpoint; increase "
                        "ZORVANE_TEST_PREROLL_TICKS")));

  // The bank is left at 0, which the fixture accepts as long as the other values are there. The
  // printed values are decimal: 0x8123 is 33059.
  game_.map_vm.write_native_word(kRestart, 0x8123);
  game_.map_vm.write_native_word(kRestartBackground, 7);
  EXPECT_EQ(apply(test),
            "revival-checkpoint MAPRESTARTBANK=0\nrevival-checkpoint MAPRESTART=33059\n"
            "revival-checkpoint RESTARTBG=7\n");
  EXPECT_EQ(game_.map_vm.read_native_byte(at("LIVES")), 2);
  EXPECT_EQ(player().strategy, kDeadStrategy);
}

TEST_F(PlayerFixtures, ScheduledRevivalNeedsAnActivePlayerAndACheckpoint) {
  EXPECT_THAT([&] { apply_scheduled_revival(symbols_, game_, 40); },
              ThrowsMessage<std::runtime_error>(
                  StrEq("Scheduled revival requires an active player and initialized checkpoint")));
  // A bank byte other than 0 is enough here. The same call then succeeds, so the checkpoint was
  // what the first one lacked.
  game_.map_vm.write_native_byte(kRestartBank, 0x03);
  ::testing::internal::CaptureStderr();
  apply_scheduled_revival(symbols_, game_, 40);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "scheduled-revival frame=40\n");
  EXPECT_EQ(player().strategy, kDeadStrategy);
}

TEST_F(PlayerFixtures, UpgradeFlashCopiesTheShipIntoAFlashingObject) {
  TestRunSettings test = fixture_test_run();
  test.upgrade_flash = true;
  const size_t before = game_.pool.active_count();
  EXPECT_EQ(apply(test), "");
  // This has to stop the test on failure, as the lines below rely on the new object being there.
  ASSERT_EQ(game_.pool.active_count(), before + 1);
  // The copy is expected right behind the player in the order of active objects.
  const uint16_t flash = game_.pool.next_active(game_.player_handle);
  const simulation::GameObject& copy = game_.pool.at(flash);
  EXPECT_EQ(copy.strategy, kFlashStrategy);
  EXPECT_EQ(copy.shape, player().shape);
  EXPECT_EQ(copy.world_x, player().world_x);
  EXPECT_EQ(copy.world_z, player().world_z);
}

TEST_F(PlayerFixtures, CoreDefeatStrikesEveryObjectOfTheCoresShape) {
  TestRunSettings test = fixture_test_run();
  test.core_defeat = true;
  EXPECT_EQ(apply(test), "");
  EXPECT_TRUE(game_.god_mode);
  // The player is struck because its shape carries the core's name in the extended symbol map.
  EXPECT_EQ(player().hp, 0);
  EXPECT_EQ(player().flags & 0x01, 0x01);
  EXPECT_EQ(player().strategy, kCoreDeathStrategy);

  simulation::GameSimulation other(edition().rom, edition().symbols, "LEVEL1_1", {}, true);
  // Both names are present, so the fixture is not skipped, but no object has the shape 0xFFFF.
  // That separates a boss not yet reached from a missing symbol.
  const assets::SymbolMap without_core = assets::SymbolMap::parse(
      "BOSS_8_0 $01FFFF\nBOSS8DIE_ISTRAT $" + hex(kCoreDeathStrategy) + "\n");
  EXPECT_THAT(
      [&] { apply_core_defeat_fixture(test, without_core, other); },
      ThrowsMessage<std::runtime_error>(StrEq("core defeat fixture has not reached the boss")));
}

}  // namespace
}  // namespace zorvane::app
