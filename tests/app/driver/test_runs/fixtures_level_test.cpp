// The level situations a test run sets up by symbol: on the demo cartridge, which has some of
// the symbols and lacks others, and on a small cartridge whose level scripts hold the authored
// commands the searches look for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/driver/test_runs/fixtures.h"
#include "fixture_game.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/game_cartridge.h"

namespace zorvane::app {
namespace {

using simulation::Experience;
using simulation::GameSimulation;

using DemoGame = FixtureGame;

// Applies one level fixture after another to freshly booted games and checks the state left behind
// or the exact error text. The demo games cover missing symbols, the map jump and the enhanced
// edition's switches; the authored cartridge supplies short scripts in which a fixture has to find
// a background or call command. A missing symbol gives a printed skip and leaves the scene alone,
// while a bad value or a failed search throws. The tests run no ticks of their own after applying,
// so they see what the fixture itself left.
TestRunSettings test_run() {
  return fixture_test_run();
}

TEST(LevelFixtures, FixturesWhoseSymbolsTheDemoLacksAreSkippedAndSaySo) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, which lets a row set more
    // than one field, as the clear row does.
    void (*set)(TestRunSettings&);
    const char* line;
  };
  const Case cases[] = {
      {"ending", [](TestRunSettings& t) { t.ending = true; },
       "test-fixture: skipped=ZORVANE_TEST_ENDING missing=BOSS_SEQ\n"},
      {"message", [](TestRunSettings& t) { t.message = 3; },
       "test-fixture: skipped=ZORVANE_TEST_MESSAGE missing=SEND_MESSAGE_L\n"},
      {"fleet approach", [](TestRunSettings& t) { t.fleet_approach = true; },
       "test-fixture: skipped=ZORVANE_TEST_FLEET_APPROACH missing=LEVEL1_3\n"},
      {"corridor", [](TestRunSettings& t) { t.ostrel_corridor = true; },
       "test-fixture: skipped=ZORVANE_TEST_OSTREL_CORRIDOR missing=LEVEL2_3\n"},
      {"map jump", [](TestRunSettings& t) { t.map_jump = "LEVEL9_9"; },
       "test-fixture: skipped=ZORVANE_TEST_MAP_JUMP missing=LEVEL9_9\n"},
      {"clear", [](TestRunSettings& t) { t.start_map = "LEVEL1_1", t.clear_call = "NOSUCHCALL"; },
       "test-fixture: skipped=ZORVANE_TEST_CLEAR missing=NOSUCHCALL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row boots its own game, so nothing carries over from the row before; the assembled
    // edition is shared.
    DemoGame demo(false);
    const uint64_t serial = demo.game.scene_serial;
    TestRunSettings test = test_run();
    c.set(test);
    EXPECT_EQ(demo.apply(test), c.line);
    EXPECT_EQ(demo.game.scene_serial, serial);  // no map started
  }
}

TEST(LevelFixtures, MapJumpStartsTheNamedScriptInGodMode) {
  DemoGame demo(false);
  // The second game makes the same jump by hand, which spares the test fixed values for the script
  // position and the scene serial. Both start from the same boot, so their serials can be
  // compared.
  DemoGame reference(false);
  TestRunSettings test = test_run();
  test.map_jump = "LEVEL1_2";
  EXPECT_EQ(demo.apply(test), "");
  reference.game.start_map_at(reference.at("LEVEL1_2"));
  EXPECT_TRUE(demo.game.god_mode);
  EXPECT_EQ(demo.game.map_vm.map_pc(), reference.game.map_vm.map_pc());
  EXPECT_EQ(demo.game.scene_serial, reference.game.scene_serial);
}

TEST(LevelFixtures, EnhancedEditionSwitches) {
  DemoGame demo(true);
  TestRunSettings test = test_run();
  test.ov_color_warp = true;
  test.ov_model_wobble = "2";
  // The colour warp prints nothing; the one line comes from the wobble, whose text value "2" ends
  // up as a byte.
  EXPECT_EQ(demo.apply(test), "test-ov-model-wobble: requested=2\n");
  EXPECT_EQ(demo.game.map_vm.read_native_word(demo.at("M_COLORWARP")), 1);
  EXPECT_EQ(demo.game.map_vm.read_native_byte(demo.at("M_WOBBLEMODE")), 2);
}

TEST(LevelFixtures, EnhancedEditionSwitchesRefuseWhatTheyCannotDo) {
  struct Case {
    bool ov;
    bool colour_warp;
    const char* wobble;
    const char* message;
  };
  // The first two rows ask for something valid on the wrong edition. The last two have the right
  // edition and a bad value: 4 is one past the top, and "1x" shows that the whole text has to be a
  // number.
  const Case cases[] = {
      {false, true, nullptr, "Colour-warp capture requires OV"},
      {false, false, "1", "Model-wobble capture requires OV"},
      {true, false, "4", "OV model-wobble fixture must be 0..3"},
      {true, false, "1x", "OV model-wobble fixture must be 0..3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DemoGame demo(c.ov);
    TestRunSettings test = test_run();
    test.ov_color_warp = c.colour_warp;
    // A std::string must not be assigned from a null pointer, so the rows without a wobble leave
    // the setting untouched.
    if (c.wobble != nullptr) test.ov_model_wobble = c.wobble;
    // The fixtures are called directly because a throw inside demo.apply would skip the end of its
    // stderr capture, and the next capture could not start.
    EXPECT_THAT([&] { apply_test_fixtures(test, demo.demo.symbols, demo.game); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq(c.message)));
  }
}

// A cartridge whose "LEVEL2_3" first requests another background, then the corridor's, and
// whose "TESTLEVEL" calls "TESTCALL" after an unrelated call-like byte.
namespace authored {

// Scripts name a background by its 16-bit offset from this address, and that offset is what the
// map machine reports.
constexpr uint32_t kBackgroundLists = 0x038000;
constexpr uint16_t kOtherBackground = 0x20;
constexpr uint16_t kCorridorBackground = 0x40;
constexpr uint16_t kCalledBackground = 0x60;
// In the scripts below a request and a wait carry two operand bytes, a call carries three and the
// end none, with the low byte first.
constexpr uint8_t kRequestBackground = 0x10;
constexpr uint8_t kWait = 0x12;
constexpr uint8_t kEnd = 0x02;
constexpr uint8_t kCall = 0x28;

// The high byte of the background is fixed at 0, so only offsets below 0x100 fit. The wait's
// operand is 0x03E8, or 1000, and it separates the request from whatever follows.
std::vector<uint8_t> request_then_wait(uint16_t background) {
  return {kRequestBackground, static_cast<uint8_t>(background), 0, kWait, 0xE8, 0x03};
}

testing::GameCartridge cartridge() {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.addresses("BGLISTS", {kBackgroundLists});
  cartridge.addresses("BG_2_3C", {kBackgroundLists + kOtherBackground});
  cartridge.addresses("BG_2_3B", {kBackgroundLists + kCorridorBackground});
  // The other background comes first on purpose: a search that stopped at the first request would
  // end with 0x20 instead of 0x40.
  std::vector<uint8_t> level = request_then_wait(kOtherBackground);
  const std::vector<uint8_t> corridor = request_then_wait(kCorridorBackground);
  level.insert(level.end(), corridor.begin(), corridor.end());
  level.push_back(kEnd);
  cartridge.data("LEVEL2_3", level);

  std::vector<uint8_t> called = request_then_wait(kCalledBackground);
  called.push_back(kEnd);
  cartridge.data("TESTCALL", called);
  // The called script has to be placed first, because its address goes into the bytes of the
  // calling one.
  const uint32_t target = cartridge.address_of("TESTCALL");
  // The wait covers bytes 0 to 2, so the 0x28 at byte 1 is an operand and the real call starts at
  // byte 3. A target of 0x058123 would be stored as 23 81 05.
  const std::vector<uint8_t> calls = {kWait,
                                      kCall,
                                      0,  // a wait whose operand holds the call's opcode
                                      kCall,
                                      static_cast<uint8_t>(target),
                                      static_cast<uint8_t>(target >> 8),
                                      static_cast<uint8_t>(target >> 16),
                                      kEnd};
  cartridge.data("TESTLEVEL", calls);
  return cartridge;
}

}  // namespace authored

TEST(LevelFixtures, AuthoredBackgroundCommandStartsTheMap) {
  testing::GameCartridge cartridge = authored::cartridge();
  const testing::GameCartridgeImage image = cartridge.build();
  GameSimulation game(image.rom, image.symbols, "BOOT", {}, true);
  TestRunSettings test = test_run();
  test.ostrel_corridor = true;
  apply_test_fixtures(test, image.symbols, game);
  EXPECT_TRUE(game.god_mode);
  EXPECT_EQ(game.map_vm.background(), authored::kCorridorBackground);

  // The corridor is switched off again so that the second run tests the other fixture alone.
  test.ostrel_corridor = false;
  test.ostrel_end = true;
  // The script still requests 0x20 and 0x40, while the symbol now stands for offset 0x80.
  cartridge.addresses("BG_2_3C", {authored::kBackgroundLists + 0x80});  // no command requests it
  const testing::GameCartridgeImage other = cartridge.build();
  GameSimulation absent(other.rom, other.symbols, "BOOT", {}, true);
  EXPECT_THAT([&] { apply_test_fixtures(test, other.symbols, absent); },
              ::testing::ThrowsMessage<std::runtime_error>(
                  ::testing::StrEq("Authored background command not found")));
}

TEST(LevelFixtures, ClearStartsAtTheAuthoredCall) {
  testing::GameCartridge cartridge = authored::cartridge();
  const testing::GameCartridgeImage image = cartridge.build();
  GameSimulation game(image.rom, image.symbols, "BOOT", {}, true);
  TestRunSettings test = test_run();
  test.start_map = "TESTLEVEL";
  test.clear_call = "TESTCALL";
  apply_test_fixtures(test, image.symbols, game);
  EXPECT_TRUE(game.god_mode);
  // TESTLEVEL requests no background itself, so 0x60 shows that the call was followed into
  // TESTCALL.
  EXPECT_EQ(game.map_vm.background(), authored::kCalledBackground);

  // The symbol exists on this cartridge, so the fixture is not skipped; it searches the level's
  // script and fails there.
  test.clear_call = "LEVEL2_3";  // a symbol the level never calls
  GameSimulation uncalled(image.rom, image.symbols, "BOOT", {}, true);
  EXPECT_THAT([&] { apply_test_fixtures(test, image.symbols, uncalled); },
              ::testing::ThrowsMessage<std::runtime_error>(
                  ::testing::StrEq("clear fixture needs an authored level call")));
}

}  // namespace
}  // namespace zorvane::app
