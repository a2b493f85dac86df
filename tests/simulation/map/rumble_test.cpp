/*
 * Runs a rumble sequencer against four symbols in simulated console RAM: a command byte, a
 * countdown, a script index and a script table. The table-driven part seeds those bytes through
 * the bridge, then calls advance once per expected step on the same rig, so a later step starts
 * from the index and countdown the earlier one left. The rest covers calls that give no command
 * back and calls that must leave RAM untouched.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "simulation/map/rumble_sequencer.h"
#include "tests/simulation/map/map_vm_rig.h"

namespace zorvane::simulation::map_vm_test {
namespace {

constexpr uint32_t kCommand = 0x0400;
constexpr uint32_t kTime = 0x0401;
constexpr uint32_t kIndex = 0x0402;
constexpr uint32_t kTable = 0x0410;

testing::CartridgeKit rumble_kit() {
  testing::CartridgeKit kit;
  kit.symbol("RUMBLE_CMD", kCommand)
      .symbol("RUMBLE_TIME", kTime)
      .symbol("RUMBLE_INDEX", kIndex)
      .symbol("RUMBLE_TABLE", kTable);
  return kit;
}

RumbleCommand motors(uint16_t low, uint16_t high) {
  return RumbleCommand{low, high, 40};
}

struct Step {
  RumbleCommand result;
  uint8_t index_after;
  uint8_t time_after;
};

struct RumbleCase {
  const char* name;
  uint8_t command;
  uint8_t time;
  uint8_t index;
  std::vector<uint8_t> table;
  std::vector<Step> steps;
};

TEST(RumbleSequencer, Sequences) {
  // The high nibble fills the first motor word and the low nibble the second: 0xA5 gives 0xAAAA
  // and 0x5555. A non-zero index counts from 1 and wins over the command byte, so index 1 plays
  // table[0]. An entry of 0x19 ends the script and resets the index to 0. An entry of 0x91 plays
  // table[0] while the index stays on the marker: index 2 over {0x3C, 0x91} gives 0x3333, 0xCCCC
  // at both steps.
  const RumbleCase cases[] = {
      {"plain command", 0xA5, 3, 0, {}, {{motors(0xAAAA, 0x5555), 0, 2}}},
      {"command ran out", 0xA5, 0, 0, {}, {{motors(0, 0), 0, 0}}},
      {"script to its end",
       0,
       0,
       1,
       {0xF0, 0x19},
       {{motors(0xFFFF, 0), 2, 0}, {motors(0, 0), 0, 0}}},
      {"script loops",
       0,
       0,
       2,
       {0x3C, 0x91},
       {{motors(0x3333, 0xCCCC), 2, 0}, {motors(0x3333, 0xCCCC), 2, 0}}},
      {"loop onto a loop marker",
       0,
       0,
       1,
       {0x91},
       {{motors(0x9999, 0x1111), 1, 0}, {motors(0x9999, 0x1111), 1, 0}}},
      {"loop onto the end", 0, 0, 2, {0x19, 0x91}, {{motors(0, 0), 0, 0}}},
      {"script counts the timer down too",
       0x11,
       2,
       1,
       {0x12, 0x34},
       {{motors(0x1111, 0x2222), 2, 1}, {motors(0x3333, 0x4444), 3, 0}}},
      {"index wraps", 0, 0, 255, {}, {{motors(0, 0), 0, 0}}},
  };
  for (const RumbleCase& c : cases) {
    MapVmRig rig(rumble_kit());
    const RumbleSequencer sequencer(rig.symbols);
    ASSERT_TRUE(sequencer.available());
    Wdc65816& bridge = rig.vm.bridge();
    bridge.write8(kCommand, c.command);
    bridge.write8(kTime, c.time);
    bridge.write8(kIndex, c.index);
    for (size_t i = 0; i < c.table.size(); ++i) bridge.write8(kTable + i, c.table[i]);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const std::optional<RumbleCommand> result = sequencer.advance(rig.vm, true);
      ASSERT_TRUE(result.has_value()) << c.name;
      EXPECT_EQ(*result, c.steps[i].result) << c.name << " step " << i;
      EXPECT_EQ(bridge.read8(kIndex), c.steps[i].index_after) << c.name << " step " << i;
      EXPECT_EQ(bridge.read8(kTime), c.steps[i].time_after) << c.name << " step " << i;
    }
  }
}

TEST(RumbleSequencer, NothingWithoutSymbolsOrWhenSwitchedOff) {
  MapVmRig plain;
  const RumbleSequencer missing(plain.symbols);
  EXPECT_FALSE(missing.available());
  EXPECT_FALSE(missing.advance(plain.vm, true).has_value());

  testing::CartridgeKit three;
  three.symbol("RUMBLE_CMD", kCommand).symbol("RUMBLE_TIME", kTime).symbol("RUMBLE_INDEX", kIndex);
  EXPECT_FALSE(RumbleSequencer(three.symbols()).available());

  MapVmRig rig(rumble_kit());
  const RumbleSequencer sequencer(rig.symbols);
  // Seeding through the bridge leaves ram_shadow empty, so an entry found there after advance is a
  // write made by the sequencer itself.
  rig.vm.bridge().write8(kTime, 3);
  EXPECT_FALSE(sequencer.advance(rig.vm, false).has_value());
  EXPECT_EQ(rig.vm.read_native_byte(kTime), 3);
  EXPECT_TRUE(rig.vm.ram_shadow().empty()) << "nothing written";

  rig.vm.bridge().write8(kTime, 0);
  sequencer.advance(rig.vm, true);
  EXPECT_TRUE(rig.vm.ram_shadow().empty()) << "an idle step writes nothing";
}

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
