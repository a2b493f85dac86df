// What the planet map shows: the ship's steps and flashing, the planets' rotation, the planet
// drawn alone (with the console's own sphere), the briefing's graphics and texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/simulation/game/route_fixture.h"
#include "tests/simulation/game/routine_log.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Phase = GameSimulation::FrontendPhase;

// Packs a place as "SHIPXY" holds it, x in the low byte and y in the high one: (50, 60) is 0x3C32.
uint16_t place(uint8_t x, uint8_t y) {
  return static_cast<uint16_t>(x | (y << 8));
}

// "steps" lists the place after each update. A place listed twice, as at the end of the diagonal,
// shows that a ship at its target stays there.
struct StepCase {
  const char* name;
  std::pair<uint8_t, uint8_t> from;
  std::pair<uint8_t, uint8_t> target;
  std::vector<std::pair<uint8_t, uint8_t>> steps;
};

// Equal distances with y falling move both axes at once. Otherwise y is brought to its target
// first, then x: from (50, 60) to (40, 57), three steps in y come before the first in x. When y
// has to grow, x grows along with it, even away from the target: (50, 40) reaches y 45 at x 55 and
// only then goes back towards 45.
TEST(PlanetPresentation, TheShipStepsTowardsItsTarget) {
  const StepCase cases[] = {
      {"a 45-degree diagonal", {50, 60}, {47, 57}, {{49, 59}, {48, 58}, {47, 57}, {47, 57}}},
      {"down first, then sideways",
       {50, 60},
       {40, 57},
       {{50, 59}, {50, 58}, {50, 57}, {49, 57}, {48, 57}}},
      {"climbing drifts up in x",
       {50, 40},
       {45, 45},
       {{51, 41}, {52, 42}, {53, 43}, {54, 44}, {55, 45}, {54, 45}, {53, 45}}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail());
    MapVm& vm = rig.game.map_vm;
    vm.write_native_word(rig.address("SHIPXY"), place(c.from.first, c.from.second));
    vm.write_native_word(rig.address("NEWSHIPXY"), place(c.target.first, c.target.second));
    for (const auto& [x, y] : c.steps) {
      // One update moves the ship by at most one in each axis, so each listed place needs a call
      // of its own.
      Access::update_planet_ship_sprite(rig.game);
      EXPECT_EQ(rig.word("SHIPXY"), place(x, y));
    }
  }
}

TEST(PlanetPresentation, TheShipsFourSpritesAndItsFlashing) {
  GameRig rig(testing::GameCartridge::retail());
  MapVm& vm = rig.game.map_vm;
  // The ship's four entries take 16 bytes from 0x10, directly before the entries of the route
  // marks.
  const uint32_t ship = rig.address("SPRITEBLK") + 0x10;
  vm.write_native_word(rig.address("SHIPXY"), place(50, 60));
  // The target is straight up, so x stays at 50 and only y tells whether the ship moved.
  vm.write_native_word(rig.address("NEWSHIPXY"), place(50, 40));
  vm.write_native_byte(rig.address("SHIPANGLE"), 1);  // tiles from 5
  vm.write_native_byte(rig.address("FLASHSHIP"), 1);
  const auto sprites = [&] {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < 16; ++i) bytes.push_back(vm.read_native_byte(ship + i));
    return bytes;
  };
  // Each update adds 0x40 to "FLASHSHIP" and lets the byte wrap: 0x01, 0x41, 0x81, 0xC1, then 0x01
  // again. The ship is hidden while bit 7 is set, which makes two updates out of four. Bit 0
  // survives the additions, so the flashing goes on.
  const std::pair<uint8_t, bool> flashes[] = {
      {0x41, true}, {0x81, false}, {0xC1, false}, {0x01, true}};
  uint8_t y = 60;
  for (const auto& [flash, shown] : flashes) {
    Access::update_planet_ship_sprite(rig.game);
    EXPECT_EQ(rig.byte("FLASHSHIP"), flash);
    // A hidden ship has all 16 bytes cleared and also stands still: y is not counted down here,
    // and the next shown update expects only one step more.
    if (!shown) {
      EXPECT_THAT(sprites(), ElementsAreArray(std::vector<uint8_t>(16, 0)));
      continue;
    }
    --y;  // shown, the ship moved
    EXPECT_EQ(rig.word("SHIPXY"), place(50, y));
    // Four entries of x, y, tile and attributes form a square of two by two. They lie 8 and 16 to
    // the right of and below the ship's place, so x 50 gives 58 and 66, and the tiles count on
    // from 5 to 8.
    EXPECT_THAT(
        sprites(),
        ElementsAreArray(std::vector<uint8_t>{
            58, static_cast<uint8_t>(y + 8), 5, 0x3E, 66, static_cast<uint8_t>(y + 8), 6, 0x3E, 58,
            static_cast<uint8_t>(y + 16), 7, 0x3E, 66, static_cast<uint8_t>(y + 16), 8, 0x3E}));
  }
}

// A turn adds half of speed plus carry to each word, and what the halving drops is kept in
// planet_rotation, so no movement is lost over time.
TEST(PlanetPresentation, PlanetsTurnByHalfTheirSpeedWithTheOddHalfCarried) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  const uint32_t words = rig.address("ROTY1");
  Access::advance_planet_rotation(game);
  const std::array<uint16_t, 6> first = {0x0300, 0xFE80, 0x0200, 0x0180, 0xFD80, 0xFD80};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(game.map_vm.read_native_word(words + 2 * i), first[i]);
  // The speeds themselves are even, so from a carry of 0 nothing is left over.
  EXPECT_EQ(game.planet_rotation, (std::array<int32_t, 6>{}));

  // A carry of 1 makes the next turn odd: half of it now, the rest carried again.
  game.planet_rotation = {1, -1, 0, 0, 0, 0};
  Access::advance_planet_rotation(game);
  EXPECT_EQ(game.map_vm.read_native_word(words), 0x0300 + 0x0300);  // (0x601) / 2 = 0x300
  // The negative side must round towards zero as well: -0x300 - 1 = -0x301, half of which is
  // -0x180 with -1 left over. Rounding down would give -0x181 and make the two directions turn
  // differently.
  EXPECT_EQ(game.map_vm.read_native_word(words + 2), 0xFE80 - 0x0180);
  EXPECT_EQ(game.planet_rotation[0], 1);
  EXPECT_EQ(game.planet_rotation[1], -1);
}

// The planet's entry has two bytes, so planet 3 is found at byte 6. Its bit 7 marks a sphere: 0x83
// is one, 0x03 is not.
TEST(PlanetPresentation, ASpherePlanetIsDrawnAgainByTheConsole) {
  for (const bool sphere : {false, true}) {
    SCOPED_TRACE(sphere ? "sphere planet" : "cartridge planet");
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    const std::vector<uint8_t> sprites = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(sphere ? 0x83 : 0x03), 0x00};
    cartridge.data("PLANETSPRS", sprites);
    const char* routines[] = {"CLEARSCREEN",        "COPYLIGHT",    "DRAWSELECTEDPLANET",
                              "DRAWPLANETINCENTRE", "DMA256SCREEN", "SWITCHBUFFER_FAST"};
    // Each routine is replaced by one that only logs its place in the list, counted from 1, so the
    // log is the order of the calls.
    for (uint8_t i = 0; i < std::size(routines); ++i) {
      cartridge.replace(routines[i], logging_code(static_cast<uint8_t>(i + 1)) + "RTS");
    }
    GameRig rig(cartridge);
    rig.game.map_vm.write_native_byte(rig.address("CURRENTPLANET"), 3);
    clear_routine_log(rig.game);
    Access::draw_selected_planet(rig.game, false, false);
    std::vector<uint8_t> order;
    for (const LoggedCall& call : logged_calls(rig.game)) order.push_back(call.routine);
    if (sphere) {
      // For a sphere the screen is cleared a second time after the cartridge has drawn its planet
      // (1 after 3), which removes that drawing before the picture is sent and shown. Routine 4 is
      // called in neither case.
      EXPECT_THAT(order, ElementsAre(1, 2, 3, 1, 5, 6));
    } else {
      EXPECT_THAT(order, ElementsAre(1, 2, 3, 5, 6));
    }
  }
}

TEST(PlanetPresentation, BetweenStagesTheShipTravelsUntilTheRoutineSaysItArrived) {
  testing::GameCartridge cartridge = route_cartridge(false);
  // The sprite routine notes the planet it is given; the path routine sets the carry.
  cartridge.replace("DRAWPLANETSPRITES",
                    "LDA " + long_address(cartridge.address_of("CURRENTPLANET")) + "\nSTA $1D00\n" +
                        "LDA #$77\nSTA " + long_address(cartridge.address_of("X1")) + "\nRTS");
  // A set carry is the path routine's way of saying that the ship has arrived.
  cartridge.replace("MOVESHIPALONGPATH", "SEC\nRTS");
  GameRig rig(cartridge);
  GameSimulation& game = rig.game;
  // Stage 2 has a journey. At the first stage the ship would have arrived before any frame was
  // drawn.
  game.map_vm.write_native_word(rig.address("STAGE"), 2);
  Access::enter_planet_map(game, false, 0x028000, true);
  game.frontend_phase = Phase::kPlanetMapWaiting;
  game.map_vm.write_native_word(rig.address("CURRENTPLANET"), 5);
  game.map_vm.write_native_word(rig.address("X1"), 0x1234);
  EXPECT_FALSE(game.ship_arrived);
  Access::animate_planet_frame(game, false);
  EXPECT_TRUE(game.ship_arrived);
  // $1D00 is seen here through its work-RAM address, $7E1D00. 0xFF is the low byte of the "no
  // planet" mark 0xFFFF.
  EXPECT_EQ(game.map_vm.read_native_byte(0x7E1D00), 0xFF) << "drawn without the planet mark";
  EXPECT_EQ(rig.word("CURRENTPLANET"), 5);
  EXPECT_EQ(rig.word("X1"), 0x1234) << "the path point is kept";
}

TEST(PlanetPresentation, TheBriefingScreensGraphics) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.crunched("DOGPCR", std::vector<uint8_t>{1, 0, 2, 0, 0xFF, 0xFF, 4, 0, 5, 1});
  // Longer than the 4,096 bytes that are used, so the cut can be checked.
  cartridge.crunched("DOGCCR", std::vector<uint8_t>(5000, 0x33));
  GameRig rig(cartridge);
  Wdc65816& console = rig.game.map_vm.bridge();
  std::vector<uint8_t> kept(640);
  for (size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<uint8_t>(i + 1);
  // Rows already in video memory that the briefing still needs. They have to turn up again at
  // 0xD840, inside the new characters.
  console.write_vram(0xA400, kept);
  // Filler that the preparation has to clear.
  console.write_vram(0xA040, std::vector<uint8_t>(16, 0x99));
  Access::prepare_planet_briefing_graphics(rig.game);

  const auto& vram = console.ppu_state().vram;
  const auto bytes = [&vram](uint32_t start, size_t count) {
    return std::vector<uint8_t>(vram.begin() + start, vram.begin() + start + count);
  };
  EXPECT_EQ(bytes(0xA040, 16), std::vector<uint8_t>(16, 0));
  // The characters, cut to 4,096 bytes, with the kept rows written over them.
  EXPECT_EQ(bytes(0xD040, 0x800), std::vector<uint8_t>(0x800, 0x33));
  // The kept rows start 0x800 into the characters and are 0x280 long. With the 0x580 bytes behind
  // them that makes 0x1000, the full 4,096.
  EXPECT_EQ(bytes(0xD840, 640), kept);
  EXPECT_EQ(bytes(0xDAC0, 0x580), std::vector<uint8_t>(0x580, 0x33));
  // The first byte past the cut; a copy of all 5,000 would have left 0x33 here.
  EXPECT_EQ(vram[0xE040], 0);
  // Ten bytes give five words, each 2 more; the rest of the 2,048 bytes are words of 2.
  std::vector<uint8_t> map = {3, 0, 4, 0, 1, 0, 6, 0, 7, 1};
  while (map.size() < 2048) map.insert(map.end(), {2, 0});
  // The addition is done on whole words and wraps: 0xFFFF becomes 0x0001, and 0x0105 becomes
  // 0x0107. Words past the data count as 0 and so become 2.
  EXPECT_EQ(bytes(0xF800, 2048), map);
  EXPECT_EQ(console.ppu_state().bg1_vofs, -40);
  EXPECT_EQ(console.ppu_state().bg1_map_base, 0x2C00) << "$2107 = $2C";
  // Bits 0 and 1: the first two backgrounds are shown and the sprites are not.
  EXPECT_EQ(console.ppu_state().main_screen_layers, 3);
}

// "letters" is what the cartridge holds and "length_1" what the game counts; they differ once a
// text is longer than a byte can tell.
struct TextCase {
  const char* name;
  uint8_t message;  // "KESTOVMSG"
  uint8_t planet;   // "CURRENTPLANET"
  size_t letters;   // of message 1
  bool first;       // the first text is set
  uint8_t length_1;
  bool second;  // the planet has a name
};

TEST(PlanetPresentation, TheBriefingTexts) {
  const TextCase cases[] = {
      {"both texts", 1, 2, 12, true, 12, true},
      {"no stage message: only the planet's name", 0, 2, 12, false, 0, true},
      {"a text longer than 255 letters", 1, 2, 300, true, 255, true},
      {"a planet past the map's", 1, 17, 12, true, 12, false},
      {"a planet without a name", 1, 1, 12, true, 12, false},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    // Messages 1 and 2 at $100 and $280 into the table, their text two bytes on, the letters
    // after the text's first byte.
    cartridge.data("MESSAGES", std::vector<uint8_t>(0x400, 0));
    const uint32_t base = cartridge.address_of("MESSAGES");
    // The table holds 16-bit pointers, low byte first, so the bank is left out and has to be
    // supplied again by the reader.
    const auto offset = [base](uint32_t at) {
      return std::vector<uint8_t>{static_cast<uint8_t>(base + at),
                                  static_cast<uint8_t>((base + at) >> 8)};
    };
    cartridge.kit().bytes(base, offset(0x100));
    cartridge.kit().bytes(base + 2, offset(0x280));
    // The longest text, 300 letters from 0x103, ends before 0x280, so it cannot run into message
    // 2. The zeros around it end the text.
    cartridge.kit().bytes(base + 0x103, std::vector<uint8_t>(c.letters, 'A'));
    cartridge.kit().bytes(base + 0x283, std::vector<uint8_t>(5, 'B'));
    std::vector<uint8_t> names(32, 0);
    // The name table gives each planet a message number, 0 meaning no name. Planet 2 therefore
    // gets message 2, the five letters B, and planet 1 gets none.
    names[2] = 2;
    cartridge.data("PLANETNAMES", names);
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    game.map_vm.write_native_byte(rig.address("KESTOVMSG"), c.message);
    game.map_vm.write_native_byte(rig.address("CURRENTPLANET"), c.planet);
    // Leftovers of an earlier briefing, which the start has to set back to 0.
    game.briefing_shown_1 = 7;
    game.briefing_exit_countdown = 9;
    Access::begin_planet_briefing(game);
    // Message 1 is the table's first pointer, so numbers count from 1 and 0 means no message. The
    // text address is the pointer plus the two bytes in front of the text.
    EXPECT_EQ(game.briefing_text_1, c.first ? base + 0x102 : 0);
    EXPECT_EQ(game.briefing_length_1, c.length_1);
    EXPECT_EQ(game.briefing_text_2, c.second ? base + 0x282 : 0);
    EXPECT_EQ(game.briefing_length_2, c.second ? 5 : 0);
    EXPECT_EQ(game.briefing_shown_1, 0);
    EXPECT_EQ(game.briefing_exit_countdown, 0);
    // The briefing begins even when one of the two texts is absent.
    EXPECT_TRUE(game.briefing_active);
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
