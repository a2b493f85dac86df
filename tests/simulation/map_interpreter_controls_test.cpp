// Every control code of the map bytecode, one small script each: the script starts at kScript
// and its first records run at the first advance.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/simulation/failure.h"
#include "tests/simulation/map_script_kit.h"

namespace zorvane::simulation::map_vm_test {
namespace {

using Check = std::function<void(MapVmRig&)>;

// The callbacks run in the order cartridge, prepare, script start, check. The last two members
// default to doing nothing, so a case lists them just when it needs extra ROM code or objects in
// place.
struct ControlCase {
  const char* name;
  std::function<Script()> script;
  Check check;
  Check prepare = [](MapVmRig&) {};
  std::function<void(testing::CartridgeKit&)> cartridge = [](testing::CartridgeKit&) {};
};

std::unique_ptr<MapVmRig> run(const ControlCase& c) {
  testing::CartridgeKit kit = script_kit(c.script());
  // ROM additions must be in the kit before the rig is built from it.
  c.cartridge(kit);
  auto rig = std::make_unique<MapVmRig>(kit);
  c.prepare(*rig);
  // Passing the rig's current player keeps the one that prepare may have set.
  rig->vm.start(kScript, rig->vm.player());
  rig->vm.advance_distance(1);
  return rig;
}

// A spawn record of code 0 with a zero wait, placing a recognisable object.
Script& spawn(Script& s, int16_t wait = 0) {
  // The record is 11 bytes long: code, four words (wait, x, y, z), then the shape and strategy
  // indices. Tests use kScript + 11 for whatever follows it. The chain returns a reference to the
  // caller's script; the case lambdas deduce a value return type, so the script is copied before
  // their local goes away.
  return s.u8(0).u16(static_cast<uint16_t>(wait)).u16(10).u16(0xFFFE).u16(100).u8(3).u8(2);
}

const GameObject& only_object(MapVmRig& rig) {
  // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
  EXPECT_EQ(rig.pool.active_count(), 1u);
  return rig.pool.at(rig.vm.current_object());
}

class MapInterpreterControls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(MapInterpreterControls, RunsItsRecord) {
  // The temporary rig lives until the end of this full expression, long enough for the check but
  // no longer.
  GetParam().check(*run(GetParam()));
}

const ControlCase kSpawnCases[] = {
    {"code 0 spawns behind the first object and counts z from the player",
     [] {
       Script s;
       return spawn(s).u8(2);
     },
     [](MapVmRig& rig) {
       const std::vector<uint16_t> active = rig.pool.active_handles();
       ASSERT_EQ(active.size(), 3u);
       EXPECT_EQ(active[1], rig.vm.current_object()) << "right behind the first active object";
       const GameObject& o = rig.pool.at(rig.vm.current_object());
       EXPECT_EQ(o.type, 8);
       EXPECT_EQ(o.world_x, 10);
       EXPECT_EQ(o.world_y, -2);
       // The player's z of 1000 plus the record's 100.
       EXPECT_EQ(o.world_z, 1100);
       EXPECT_EQ(o.shape, table_shape(3));
       EXPECT_EQ(o.strategy, table_strategy(2));
       EXPECT_TRUE(rig.vm.ended());
     },
     [](MapVmRig& rig) {
       const std::vector<uint16_t> h = rig.spawn(2);
       rig.pool.at(h[1]).world_z = 1000;
       rig.vm.set_player(h[1]);
     }},
    {"code 0 with a wait stops behind itself",
     [] {
       Script s;
       return spawn(s, 5).u8(2);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.wait(), 5);
       // The position already points behind the 11-byte record while the wait is pending, so the
       // spawn does not repeat when the script resumes.
       EXPECT_EQ(rig.vm.map_pc(), kScript + 11);
       EXPECT_FALSE(rig.vm.ended());
       rig.vm.advance_distance(5);
       EXPECT_FALSE(rig.vm.ended()) << "0 is not below 0";
       rig.vm.advance_distance(1);
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"code 38 adds the rotation byte",
     [] {
       Script s;
       s.u8(38).u16(0).u16(1).u16(2).u16(0xFFFF).u8(4).u8(5).u8(0x40);
       return s.u8(2);
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.rot_z, 0x40);
       EXPECT_EQ(o.world_z, -1) << "no player: z counts from 0";
       EXPECT_EQ(o.shape, table_shape(4));
       EXPECT_EQ(o.strategy, table_strategy(5));
     }},
    {"code 112 scales its packed operands",
     [] { return Script().u8(112).u8(0).u8(0xFE).u8(3).u8(2).u8(6).u8(7).u8(2); },
     [](MapVmRig& rig) {
       // The x and y bytes are signed and count in fours, z counts in sixteens: 0xFE is -2 and
       // gives -8, 3 gives 12, and 2 gives 32.
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.world_x, -8);
       EXPECT_EQ(o.world_y, 12);
       EXPECT_EQ(o.world_z, 32);
       EXPECT_EQ(o.shape, table_shape(6));
       EXPECT_EQ(o.strategy, table_strategy(7));
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"code 112 waits in sixteenths",
     [] { return Script().u8(112).u8(3).u8(0).u8(0).u8(0).u8(0).u8(0).u8(2); },
     [](MapVmRig& rig) {
       // 3 * 16 = 48, and the packed record is 7 bytes long.
       EXPECT_EQ(rig.vm.wait(), 48);
       EXPECT_EQ(rig.vm.map_pc(), kScript + 7);
     }},
    {"code 118 takes the strategy's default shape",
     [] { return Script().u8(118).u8(0).u8(1).u8(1).u8(1).u8(9).u8(2); },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.world_x, 4);
       EXPECT_EQ(o.world_z, 16);
       // This record has no shape byte. In the kit's tables the default shape index is one above
       // the strategy index, so strategy 9 brings shape 10.
       EXPECT_EQ(o.shape, table_shape(10));
       EXPECT_EQ(o.strategy, table_strategy(9));
     }},
    {"code 116 takes the strategy's default shape",
     [] { return Script().u8(116).u16(0).u16(7).u16(8).u16(9).u8(11).u8(2); },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       // Same default shape rule as code 118, but the coordinates are full words and are taken
       // unscaled.
       EXPECT_EQ(o.world_y, 8);
       EXPECT_EQ(o.world_z, 9);
       EXPECT_EQ(o.shape, table_shape(12));
       EXPECT_EQ(o.strategy, table_strategy(11));
     }},
    {"code 134 gives shape and strategy directly",
     [] { return Script().u8(134).u16(0).u16(1).u16(2).u16(3).u16(0xBEEF).u24(0x03A123).u8(2); },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.shape, 0xBEEF);
       EXPECT_EQ(o.strategy, 0x03A123u);
       EXPECT_EQ(o.world_z, 3);
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"code 10 adds the linked object",
     [] {
       return Script().u8(10).u16(0).u16(1).u16(2).u16(3).u16(0x1234).u24(0x03A123).u16(7).u8(2);
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.linked_object, 7);
       EXPECT_EQ(o.shape, 0x1234);
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"a full pool drops the fields, keeps the wait, and later edits skip",
     [] {
       Script s;
       return spawn(s).u8(48).u8(9).u8(18).u16(4);
     },
     [](MapVmRig& rig) {
       // Without a free record there is no current object, yet the script must still step over the
       // whole spawn record. The edit that follows finds no target, and the wait of 4 from the
       // last record shows that the script stayed in step.
       EXPECT_EQ(rig.vm.current_object(), 0);
       EXPECT_EQ(rig.vm.wait(), 4);
       for (const uint16_t h : rig.pool.active_handles()) EXPECT_EQ(rig.pool.at(h).rot_x, 0);
     },
     [](MapVmRig& rig) { rig.spawn(70); }},
};
INSTANTIATE_TEST_SUITE_P(Spawns, MapInterpreterControls, ::testing::ValuesIn(kSpawnCases));

// Loop, call, condition and branch scripts mark the path they took with flag records.
const ControlCase kFlowCases[] = {
    {"a loop of count 3 repeats its body three times",
     [] {
       Script s;
       spawn(s);
       return s.u8(4).u16(kScript & 0xFFFF).u16(3).u8(2);
     },
     [](MapVmRig& rig) {
       // The body runs once before the loop record is first reached and three more times through
       // its jumps, so a count of 3 leaves 1 + 3 = 4 objects. The finished counter is erased.
       EXPECT_EQ(rig.pool.active_count(), 4u);
       EXPECT_TRUE(rig.vm.loop_counters().empty());
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"a loop waiting inside its body keeps its count",
     [] {
       Script s;
       spawn(s, 1);
       return s.u8(4).u16(kScript & 0xFFFF).u16(3).u8(2);
     },
     [](MapVmRig& rig) {
       rig.vm.advance_distance(2);
       // Counters are keyed by the address of the loop record, here right behind the 11-byte
       // spawn. The first visit stores 3 and jumps; the next one lowers it to 2.
       EXPECT_EQ(rig.vm.loop_counters().at(kScript + 11), 3);
       rig.vm.advance_distance(2);
       EXPECT_EQ(rig.vm.loop_counters().at(kScript + 11), 2);
     }},
    {"a call runs the subroutine and returns behind the call",
     [] {
       Script s;
       // The call takes 4 bytes, which puts the end code at +4 and the subroutine at +5.
       s.u8(40).u24(kScript + 5).u8(2);       // call, end
       return s.u8(30).u8(18).u16(5).u8(42);  // flag1, wait 5, return
     },
     [](MapVmRig& rig) {
       EXPECT_TRUE(rig.vm.script_flag1());
       // The saved address is that of the record behind the call. The pointer in RAM grows by 3
       // for one entry, the size of a 24-bit address.
       EXPECT_EQ(rig.vm.return_stack(), std::vector<uint32_t>{kScript + 4});
       EXPECT_EQ(rig.vm.read_native_word(rig.vm.symbols().mapjsrptr), 3);
       // The wait of 5 has to drop below 0, so 6 units are needed before the return runs.
       rig.vm.advance_distance(6);
       EXPECT_TRUE(rig.vm.return_stack().empty());
       EXPECT_TRUE(rig.vm.ended());
       EXPECT_EQ(rig.vm.map_pc(), kScript + 4);
     }},
    {"a call address gets bit 15",
     [] { return Script().u8(40).u24((kScript + 4) & ~0x8000U).u8(30).u8(2); },
     [](MapVmRig& rig) {
       // The operand has bit 15 cleared, yet the flag record at +4 runs, so the call put the bit
       // back.
       EXPECT_TRUE(rig.vm.script_flag1());
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"a return with an empty stack ends the script", [] { return Script().u8(42).u8(30); },
     [](MapVmRig& rig) {
       EXPECT_TRUE(rig.vm.ended());
       EXPECT_FALSE(rig.vm.script_flag1());
       // The position stays on the return record, and the flag record behind it is not reached.
       EXPECT_EQ(rig.vm.map_pc(), kScript);
     }},
    {"a jump", [] { return Script().u8(46).u24(kScript + 5).u8(30).u8(2); },
     [](MapVmRig& rig) {
       // The jump is 4 bytes long and lands on the end code at +5, skipping the flag record at +4.
       EXPECT_FALSE(rig.vm.script_flag1());
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"a true ROM condition branches; the routine sees the record's offset",
     [] { return Script().u8(44).u24(0x028000).u16((kScript + 7) & 0xFFFF).u8(2).u8(30).u8(2); },
     [](MapVmRig& rig) {
       // The carry flag is the routine's answer: set means branch. The record takes 6 bytes, so
       // falling through would meet the end code at +6, while the branch target is the flag record
       // at +7.
       EXPECT_TRUE(rig.vm.script_flag1());
       EXPECT_EQ(rig.vm.read_native_word(0x0060), kScript & 0x7FFF);
     },
     [](MapVmRig&) {},
     [](testing::CartridgeKit& kit) {
       bridge_test::place(kit, 0x028000, "STX $0060\nSEC\nRTL", testing::CpuMode::kWideIndex);
     }},
    {"a false ROM condition waits one unit behind itself",
     [] { return Script().u8(44).u24(0x028000).u16((kScript + 7) & 0xFFFF).u8(2).u8(30).u8(2); },
     [](MapVmRig& rig) {
       EXPECT_FALSE(rig.vm.script_flag1());
       EXPECT_FALSE(rig.vm.ended());
       EXPECT_EQ(rig.vm.wait(), 1);
       // The position is already past the condition, so the next advance goes on from the end code
       // and does not ask the routine again.
       EXPECT_EQ(rig.vm.map_pc(), kScript + 6);
     },
     [](MapVmRig&) {},
     [](testing::CartridgeKit& kit) { bridge_test::place(kit, 0x028000, "CLC\nRTL"); }},
    {"inline 65816 code runs with the script's bank and continues where it says",
     [] {
       Script s;
       // The routine returns the offset to continue at in X. The opcode and 10 code bytes put that
       // at kScript + 11, written here as the literal $820B, so moving kScript or changing the
       // code length means changing it as well. The store uses a long address and so does not
       // depend on the data bank.
       s.u8(120).code("LDA #$77\nSTA $7E0061\nLDX #$820B\nRTL");  // 10 bytes
       return s.u8(30).u8(2);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.read_native_byte(0x0061), 0x77);
       EXPECT_EQ(rig.vm.skip_inline_65816(kScript), kScript + 11);
       // The flag record at +11 has run and the script stands on the end code at +12.
       EXPECT_EQ(rig.vm.map_pc(), kScript + 12);
       EXPECT_TRUE(rig.vm.script_flag1()) << "the record at the returned offset ran";
     }},
    {"a map code call runs the routine one past its operand with X the current object",
     [] {
       Script s;
       spawn(s);
       // The operand is one below the routine's address: 0x027FFF calls 0x028000.
       return s.u8(122).u24(0x027FFF).u8(2);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.read_native_word(0x0062),
                 rig.vm.original_object_pointer(rig.vm.current_object()));
       EXPECT_TRUE(rig.vm.ended());
     },
     [](MapVmRig&) {},
     [](testing::CartridgeKit& kit) {
       // Wide index mode makes STX store 16 bits, enough for the whole object pointer that the
       // check reads back as a word.
       bridge_test::place(kit, 0x028000, "STX $0062\nRTL", testing::CpuMode::kWideIndex);
     }},
};
INSTANTIATE_TEST_SUITE_P(Flow, MapInterpreterControls, ::testing::ValuesIn(kFlowCases));

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
