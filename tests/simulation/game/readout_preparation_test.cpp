// The tick's work behind the read-outs: the meter bytes, the player reference and the OV frame
// counter printed over the coprocessor picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/simulation/game/console_ram.h"

namespace zorvane::simulation::game_test {
namespace {

// The player's box object, placed in low RAM where its 16-bit pointer reaches it.
constexpr uint16_t kPlayerBox = 0x1E00;
// This is kPlayerBox plus 0x2A in bank $7E: 0x1E00 + 0x2A = 0x1E2A. If the box address moves, this
// must move with it, or the test writes a shield byte the box pointer no longer leads to.
constexpr uint32_t kPlayerShield = 0x7E1E2A;

// The fields with an "after" name, and damage, are what one call must leave; the others are set
// before it.
struct MeterCase {
  const char* name;
  uint8_t shield = 0;
  uint8_t damage;  // "M_DAMAGE" after
  uint8_t boosting = 0;
  uint8_t boost = 0;
  bool infinite_boost = false;
  // The default is 1 because a row that leaves boost at 0 and is not boosting still gains the
  // one-a-frame refill.
  uint8_t boost_after = 1;
  uint8_t boosting_after = 0;
};

TEST(CalculateMeters, ShieldAndBoost) {
  const MeterCase cases[] = {
      {.name = "no shield", .shield = 0, .damage = 0},
      {.name = "shield 1", .shield = 1, .damage = 1},
      {.name = "shield 127", .shield = 127, .damage = 127},
      {.name = "a negative shield byte shows none", .shield = 0x80, .damage = 0},
      {.name = "$FF shows none", .shield = 0xFF, .damage = 0},
      {.name = "boosting drains two a frame",
       .damage = 0,
       .boosting = 1,
       .boost = 10,
       .boost_after = 8,
       .boosting_after = 1},
      {.name = "an empty meter ends the boost",
       .damage = 0,
       .boosting = 1,
       .boost = 1,
       .boost_after = 0,
       .boosting_after = 0},
      {.name = "refills one a frame", .damage = 0, .boost = 39, .boost_after = 40},
      {.name = "full stays full", .damage = 0, .boost = 40, .boost_after = 40},
      {.name = "past full keeps counting", .damage = 0, .boost = 41, .boost_after = 42},
      {.name = "and wraps", .damage = 0, .boost = 0xFF, .boost_after = 0},
      {.name = "infinite boost shows full while boosting",
       .damage = 0,
       .boosting = 1,
       .boost = 10,
       .infinite_boost = true,
       .boost_after = 40,
       .boosting_after = 1},
  };
  // A new rig for each row keeps the drained or refilled meter of one row out of the next.
  for (const MeterCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail());
    // The shield is found through this pointer, so both it and the shield byte must be in place
    // before the call.
    rig.set_word("PCBOXOBJ_B", kPlayerBox);
    rig.game.map_vm.write_native_byte(kPlayerShield, c.shield);
    rig.set_byte("BOOSTCNT", c.boosting);
    rig.set_byte("M_BOOSTANIM", c.boost);
    // The value 3 shows that retail copies the whole byte to "M_SHIELDUP"; a conversion to a flag
    // would leave 1.
    rig.set_byte("SHIELDUP", 3);
    rig.game.infinite_boost = c.infinite_boost;

    // Draining takes two but stops at zero: 10 becomes 8, while 1 becomes 0 and clears "BOOSTCNT".
    // Refilling stops only at exactly 40, which is why 41 goes on to 42 and 0xFF wraps to 0.
    rig.game.calculate_meters();

    EXPECT_EQ(rig.byte("M_DAMAGE"), c.damage);
    EXPECT_EQ(rig.byte("M_BOOSTANIM"), c.boost_after);
    EXPECT_EQ(rig.byte("BOOSTCNT"), c.boosting_after);
    EXPECT_EQ(rig.byte("M_SHIELDUP"), 3);
    EXPECT_EQ(rig.game.meter_state().boost, c.boost_after);
  }
}

// The OV edition replaces only the high byte and keeps the low one: 0x01FF with no shield-up
// becomes 0x00FF. A nonzero "SHIELDUP" is stored as 1, so 2 leaves 0x0100, not 0x0200.
TEST(CalculateMeters, OvKeepsShieldUpInTheActivationWord) {
  struct ActivationCase {
    uint8_t shield_up;
    uint16_t activation;
    uint16_t after;
  };
  const ActivationCase cases[] = {{.shield_up = 1, .activation = 0x0001, .after = 0x0101},
                                  {.shield_up = 0, .activation = 0x01FF, .after = 0x00FF},
                                  {.shield_up = 2, .activation = 0x0100, .after = 0x0100}};
  for (const ActivationCase& c : cases) {
    GameRig rig(testing::GameCartridge::ov());
    rig.set_byte("SHIELDUP", c.shield_up);
    rig.set_byte("SHIELDUPTWO", 7);
    rig.set_word("M_PLAYERTWOACTIVATED", c.activation);
    rig.game.calculate_meters();
    EXPECT_EQ(rig.word("M_PLAYERTWOACTIVATED"), c.after);
    EXPECT_EQ(rig.byte("M_TWOEXTRABYTES"), 7);
    EXPECT_EQ(rig.game.meter_state().shield_up, c.shield_up != 0);
  }
}

// The pointer is accepted only if it is exactly the start of an active object's record. The level
// must hold at least two active objects and one free slot for the handles picked here.
TEST(RefreshPlayerReference, FollowsThePlayerPointerOnlyToAnActiveObject) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  const uint16_t first = game.player_handle;
  const uint16_t other = game.pool.active_handles().at(1);
  const uint16_t free_slot = game.pool.free_handles().front();
  // Handles count from 1 and records are 56 bytes apart, so handle 1 is at "ALBLKS" itself and
  // handle 3 is 112 bytes further on.
  const auto record = [&](uint16_t handle) {
    return static_cast<uint16_t>(rig.address("ALBLKS") + (handle - 1) * 56);
  };
  struct PointerCase {
    const char* name;
    uint16_t pointer;
    uint16_t player;
  };
  // Applied in order to one simulation.
  const PointerCase cases[] = {
      {.name = "another active object", .pointer = record(other), .player = other},
      {.name = "a free slot changes nothing", .pointer = record(free_slot), .player = other},
      {.name = "a pointer between records changes nothing",
       .pointer = static_cast<uint16_t>(record(first) + 1),
       .player = other},
      {.name = "no pointer changes nothing", .pointer = 0, .player = other},
      {.name = "back to the first", .pointer = record(first), .player = first},
  };
  // The order matters: the first row moves the reference to the other object, the three rejected
  // pointers must leave it there, and only the last row brings it back.
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.name);
    rig.set_word("INTERNALPLAYPT", c.pointer);
    game.refresh_player_reference();
    EXPECT_EQ(game.player_handle, c.player);
    // The map VM holds a player handle of its own, which has to change together with the
    // simulation's.
    EXPECT_EQ(game.map_vm.player(), c.player);
  }
}

// The transfer request code at $7E0000: a submitted coprocessor bitmap runs its three transfer
// steps and leaves it 0.
constexpr uint32_t kTransferRequest = 0x7E0000;
// Any nonzero value would do, since a completed transfer leaves 0 and the two outcomes must
// differ.
constexpr uint8_t kReadoutUntouched = 0x55;
constexpr uint32_t kFrameCounterArgument = 1;  // where the counter routine's stand-in keeps A

// Both print routines become small recorders: one counts its runs, the other stores A. The text
// goes in low byte first, as the console reads words.
testing::GameCartridge overlay_cartridge(bool ov, std::vector<uint16_t> text) {
  testing::GameCartridge cartridge = edition_cartridge(ov);
  // A reader starting at the label itself would take 0xEEEE as a first word and print four words
  // instead of three.
  std::vector<uint8_t> bytes = {0xEE, 0xEE};  // the list starts one word in
  for (const uint16_t word : text) {
    bytes.push_back(static_cast<uint8_t>(word));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  cartridge.replace("PRINTT_L", counting_routine(0))
      .replace("PRINTBD_L", "STA " + long_address(kCounters + kFrameCounterArgument) + "\nRTL")
      .data("FPSTEXT", bytes);
  return cartridge;
}

struct OverlayCase {
  const char* name;
  bool ov = true;
  GameFlowState flow = GameFlowState::kLevel;
  uint8_t counter_on = 1;
  std::vector<uint16_t> text = {0x1111, 0x2222, 0x3333, 0};
  bool submitted = true;
  uint8_t printed = 0;
  uint16_t last_text = 0;
};

TEST(OvTransferOverlay, PrintsTheFrameCounterThenSubmitsTheBitmap) {
  // With 130 nonzero words the list is longer than the limit of 127, so the limit ends the loop
  // and not the end of the data.
  const std::vector<uint16_t> endless(130, 0x0101);
  const OverlayCase cases[] = {
      {.name = "retail: nothing", .ov = false, .submitted = false},
      {.name = "not in training or a level", .flow = GameFlowState::kGameOver, .submitted = false},
      {.name = "counter off: the bitmap alone", .counter_on = 0},
      {.name = "training: three words up to the zero word",
       .flow = GameFlowState::kTraining,
       .printed = 3,
       .last_text = 0x3333},
      {.name = "a list without a zero word stops after 127",
       .text = endless,
       .printed = 127,
       .last_text = 0x0101},
  };
  for (const OverlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(overlay_cartridge(c.ov, c.text));
    GameSimulation& game = rig.game;
    game.flow_state = c.flow;
    game.map_vm.write_native_byte(kTransferRequest, kReadoutUntouched);
    if (c.ov) {
      rig.set_byte("FPSCOUNTERON", c.counter_on);
      // A nonzero start value makes the later check for 0 prove that the overlay resets the print
      // position.
      rig.set_word("PRINTPT", 0x4444);
      rig.set_byte("FRAMESB", 58);
    }
    GameTickResult result;
    // Starting from 1000 shows that the overlay adds to the count. Three words give 1000 + 12 + 2
    // = 1014, and 127 words give 1510.
    result.rom_instructions = 1000;

    game.draw_ov_transfer_overlay(result);

    const bool counter = c.printed != 0;
    EXPECT_EQ(runs(rig, 0), c.printed);
    if (counter) {
      EXPECT_EQ(runs(rig, kFrameCounterArgument), 58);  // A = "FRAMESB"
      EXPECT_EQ(rig.word("PRINTPT"), 0);
      // The words pass through "OPEN_TEXT" one at a time, so it ends with the last one printed.
      EXPECT_EQ(rig.word("OPEN_TEXT"), c.last_text);
      const uint32_t open_text = rig.address("OPEN_TEXT");
      // "TEXTPT" is a three-byte pointer: the low 16 bits are checked here and the bank in the
      // byte after them.
      EXPECT_EQ(rig.word("TEXTPT"), open_text & 0xFFFF);
      EXPECT_EQ(rig.game.map_vm.read_native_byte(rig.address("TEXTPT") + 2), open_text >> 16);
      // Four instructions for each word, two for the counter itself.
      EXPECT_EQ(result.rom_instructions, 1000 + 4 * c.printed + 2);
    } else {
      // Submitting the bitmap alone adds nothing to the count, so this also holds for the row with
      // the counter off.
      EXPECT_EQ(result.rom_instructions, 1000u);
    }
    EXPECT_EQ(game.map_vm.read_native_byte(kTransferRequest), c.submitted ? 0 : kReadoutUntouched);
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
