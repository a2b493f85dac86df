// Every control code of the map bytecode, one small script each: the script starts at kScript
// and its first records run at the first advance.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/simulation/failure.h"
#include "tests/simulation/map/map_script_kit.h"

namespace zorvane::simulation::map_vm_test {
namespace {

using enum MapControl;
using Check = std::function<void(MapVmRig&)>;

// The tables fill this struct by position: name, script, check, then the optional prepare and
// cartridge steps. A case that needs only a cartridge step must still pass an empty prepare before
// it. The script is a function, so it is assembled when its test runs.
struct ControlCase {
  const char* name;
  std::function<Script()> script;
  Check check;
  Check prepare = [](MapVmRig&) {};
  std::function<void(testing::CartridgeKit&)> cartridge = [](testing::CartridgeKit&) {};
};

// The order is fixed by what each step needs: the cartridge must be complete before the rig is
// built from it, and prepare must place objects, player and memory before the first records run.
// The check then sees the state after one advance.
std::unique_ptr<MapVmRig> run(const ControlCase& c) {
  testing::CartridgeKit kit = script_kit(c.script());
  c.cartridge(kit);
  auto rig = std::make_unique<MapVmRig>(kit);
  c.prepare(*rig);
  // Passing the rig's own player back in keeps the one that prepare may have chosen with
  // set_player.
  rig->vm.start(kScript, rig->vm.player());
  // A record runs once the wait has dropped below 0, not when it reaches 0, so one unit is enough
  // to set off the first records.
  rig->vm.advance_distance(1);
  return rig;
}

// A spawn record of code 0 with a zero wait, placing a recognisable object.
Script& spawn(Script& s, int16_t wait = 0) {
  // The record is 11 bytes long: the code, four words for wait, x, y and z, then the shape and
  // strategy indexes. Checks that expect kScript + 11 rely on that length. 0xFFFE is y = -2.
  return s.control(kSpawn)
      .u16(static_cast<uint16_t>(wait))
      .u16(10)
      .u16(0xFFFE)
      .u16(100)
      .u8(3)
      .u8(2);
}

// The count check does not stop the test when it fails. The returned reference points into the
// rig's pool and is good only while the rig lives.
const GameObject& only_object(MapVmRig& rig) {
  EXPECT_EQ(rig.pool.active_count(), 1u);
  return rig.pool.at(rig.vm.current_object());
}

// One fixture and one test body serve the four case tables below. Each table is instantiated under
// its own prefix, which keeps the test names apart.
class MapInterpreterControls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(MapInterpreterControls, RunsItsRecord) {
  // The temporary rig lives until the end of this full expression, so the check may hold
  // references into its pool while it runs.
  GetParam().check(*run(GetParam()));
}

const ControlCase kSpawnCases[] = {
    {"code 0 spawns behind the first object and counts z from the player",
     [] {
       Script s;
       return spawn(s).control(kEnd);
     },
     [](MapVmRig& rig) {
       // Two objects from prepare plus the spawned one make three. The assert guards the index
       // below and leaves only this check function when it fails.
       const std::vector<uint16_t> active = rig.pool.active_handles();
       ASSERT_EQ(active.size(), 3u);
       EXPECT_EQ(active[1], rig.vm.current_object()) << "right behind the first active object";
       const GameObject& o = rig.pool.at(rig.vm.current_object());
       EXPECT_EQ(o.type, 8);
       EXPECT_EQ(o.world_x, 10);
       EXPECT_EQ(o.world_y, -2);
       // The record's z of 100 is added to the player's 1000. X and y are taken from the record as
       // they are.
       EXPECT_EQ(o.world_z, 1100);
       EXPECT_EQ(o.shape, table_shape(3));
       EXPECT_EQ(o.strategy, table_strategy(2));
       EXPECT_TRUE(rig.vm.ended());
     },
     [](MapVmRig& rig) {
       const std::vector<uint16_t> h = rig.spawn(2);
       // The player is the second prepared object, not the first. The case can therefore tell the
       // place in the active list, which follows the first object, from the origin of z, which
       // follows the player.
       rig.pool.at(h[1]).world_z = 1000;
       rig.vm.set_player(h[1]);
     }},
    {"code 0 with a wait stops behind itself",
     [] {
       Script s;
       // With a wait of 5 the kEnd behind the record must not run in the same advance, unlike in
       // the case above, where the wait is 0.
       return spawn(s, 5).control(kEnd);
     },
     [](MapVmRig& rig) {
       // The wait is exactly the record's 5, although the advance that ran it was one unit long.
       EXPECT_EQ(rig.vm.wait(), 5);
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
       // Same layout as code 0 with one more byte at the end, the z rotation 0x40. The z word
       // 0xFFFF reads as -1.
       s.control(kSpawnRotated).u16(0).u16(1).u16(2).u16(0xFFFF).u8(4).u8(5).u8(0x40);
       return s.control(kEnd);
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.rot_z, 0x40);
       EXPECT_EQ(o.world_z, -1) << "no player: z counts from 0";
       EXPECT_EQ(o.shape, table_shape(4));
       EXPECT_EQ(o.strategy, table_strategy(5));
     }},
    {"code 112 scales its packed operands",
     [] {
       // Operands are signed bytes with their own scales: x 0xFE is -2 * 4 = -8, y is 3 * 4 = 12,
       // z is 2 * 16 = 32. The last two bytes are the shape and strategy indexes.
       return Script().control(kSpawnPacked).u8(0).u8(0xFE).u8(3).u8(2).u8(6).u8(7).control(kEnd);
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.world_x, -8);
       EXPECT_EQ(o.world_y, 12);
       EXPECT_EQ(o.world_z, 32);
       EXPECT_EQ(o.shape, table_shape(6));
       EXPECT_EQ(o.strategy, table_strategy(7));
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"code 112 waits in sixteenths",
     [] {
       return Script().control(kSpawnPacked).u8(3).u8(0).u8(0).u8(0).u8(0).u8(0).control(kEnd);
     },
     [](MapVmRig& rig) {
       // The wait byte 3 gives 3 * 16 = 48. The program counter rests 7 bytes on, behind the code
       // and its six one-byte operands.
       EXPECT_EQ(rig.vm.wait(), 48);
       EXPECT_EQ(rig.vm.map_pc(), kScript + 7);
     }},
    {"code 118 takes the strategy's default shape",
     [] {
       return Script()
           .control(kSpawnPackedDefaultShape)
           .u8(0)
           .u8(1)
           .u8(1)
           .u8(1)
           .u8(9)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.world_x, 4);
       EXPECT_EQ(o.world_z, 16);
       // The record has no shape byte. Strategy 9 brings table shape 10 with it, and in the code
       // 116 case strategy 11 brings shape 12, so the two indexes differ and cannot be mixed up
       // unnoticed.
       EXPECT_EQ(o.shape, table_shape(10));
       EXPECT_EQ(o.strategy, table_strategy(9));
     }},
    {"code 116 takes the strategy's default shape",
     [] {
       return Script().control(kSpawnDefaultShape).u16(0).u16(7).u16(8).u16(9).u8(11).control(kEnd);
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.world_y, 8);
       EXPECT_EQ(o.world_z, 9);
       EXPECT_EQ(o.shape, table_shape(12));
       EXPECT_EQ(o.strategy, table_strategy(11));
     }},
    {"code 134 gives shape and strategy directly",
     [] {
       // Shape is a 16-bit value and strategy a 24-bit address here, neither of them looked up in
       // a table.
       return Script()
           .control(kSpawnDirect)
           .u16(0)
           .u16(1)
           .u16(2)
           .u16(3)
           .u16(0xBEEF)
           .u24(0x03A123)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.shape, 0xBEEF);
       EXPECT_EQ(o.strategy, 0x03A123u);
       EXPECT_EQ(o.world_z, 3);
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"code 10 adds the linked object",
     [] {
       // The layout is that of code 134 with the linked object's word appended.
       return Script()
           .control(kSpawnLinked)
           .u16(0)
           .u16(1)
           .u16(2)
           .u16(3)
           .u16(0x1234)
           .u24(0x03A123)
           .u16(7)
           .control(kEnd);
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
       return spawn(s).control(kSetRotX).u8(9).control(kWait).u16(4);
     },
     [](MapVmRig& rig) {
       // Handle 0 means there is no current object. The rotation record is still stepped over with
       // its operand, since the kWait behind it sets the wait of 4.
       EXPECT_EQ(rig.vm.current_object(), 0);
       EXPECT_EQ(rig.vm.wait(), 4);
       // The prepared objects must be untouched: a rotation of 9 on one of them would mean that
       // the edit fell through to a wrong object.
       for (const uint16_t h : rig.pool.active_handles()) EXPECT_EQ(rig.pool.at(h).rot_x, 0);
     },
     [](MapVmRig& rig) { rig.spawn(70); }},
};
INSTANTIATE_TEST_SUITE_P(Spawns, MapInterpreterControls, ::testing::ValuesIn(kSpawnCases));

// Loop, call, condition and branch scripts mark the path they took with flag records.
const ControlCase kFlowCases[] = {
    {"a loop of count 3 repeats its body three times",
     [] {
       // The loop record stands behind its body and jumps back to kScript. Its target is only the
       // low 16 bits of the address.
       Script s;
       spawn(s);
       return s.control(kLoop).u16(kScript & 0xFFFF).u16(3).control(kEnd);
     },
     [](MapVmRig& rig) {
       // The body runs once before the loop record is first met and three more times through its
       // jumps, which makes four objects. The counter is removed when the loop is done.
       EXPECT_EQ(rig.pool.active_count(), 4u);
       EXPECT_TRUE(rig.vm.loop_counters().empty());
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"a loop waiting inside its body keeps its count",
     [] {
       Script s;
       spawn(s, 1);
       return s.control(kLoop).u16(kScript & 0xFFFF).u16(3).control(kEnd);
     },
     [](MapVmRig& rig) {
       // The wait of 1 drops to -1, the loop record is met for the first time, stores its count of
       // 3 and jumps back. The body then waits again, which leaves the counter visible.
       rig.vm.advance_distance(2);
       // Counters are keyed by the address of the loop record, here right behind the 11-byte
       // spawn. The second meeting lowers the count to 2 before it jumps.
       EXPECT_EQ(rig.vm.loop_counters().at(kScript + 11), 3);
       rig.vm.advance_distance(2);
       EXPECT_EQ(rig.vm.loop_counters().at(kScript + 11), 2);
     }},
    {"a call runs the subroutine and returns behind the call",
     [] {
       Script s;
       // The call takes 4 bytes and kEnd one, so the subroutine starts at kScript + 5 and the
       // return address is kScript + 4.
       s.control(kCall).u24(kScript + 5).control(kEnd);
       return s.control(kScriptFlag1On).control(kWait).u16(5).control(kReturn);
     },
     [](MapVmRig& rig) {
       EXPECT_TRUE(rig.vm.script_flag1());
       EXPECT_EQ(rig.vm.return_stack(), std::vector<uint32_t>{kScript + 4});
       // The console's own stack pointer word is 3 with one return address stored. It must keep
       // step with return_stack().
       EXPECT_EQ(rig.vm.read_native_word(rig.vm.symbols().mapjsrptr), 3);
       // The subroutine waits 5 units, so 6 are needed to get below 0 and reach its return. kEnd
       // then leaves the program counter on itself.
       rig.vm.advance_distance(6);
       EXPECT_TRUE(rig.vm.return_stack().empty());
       EXPECT_TRUE(rig.vm.ended());
       EXPECT_EQ(rig.vm.map_pc(), kScript + 4);
     }},
    {"a call address gets bit 15",
     [] {
       return Script()
           .control(kCall)
           .u24((kScript + 4) & ~0x8000U)
           .control(kScriptFlag1On)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_TRUE(rig.vm.script_flag1());
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"a return with an empty stack ends the script",
     [] { return Script().control(kReturn).control(kScriptFlag1On); },
     [](MapVmRig& rig) {
       // The script stops on the return record itself, so the flag record behind it is not run.
       EXPECT_TRUE(rig.vm.ended());
       EXPECT_FALSE(rig.vm.script_flag1());
       EXPECT_EQ(rig.vm.map_pc(), kScript);
     }},
    {"a jump",
     [] { return Script().control(kJump).u24(kScript + 5).control(kScriptFlag1On).control(kEnd); },
     [](MapVmRig& rig) {
       EXPECT_FALSE(rig.vm.script_flag1());
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"a true ROM condition branches; the routine sees the record's offset",
     [] { return condition_script(0x028000); },
     [](MapVmRig& rig) {
       EXPECT_TRUE(rig.vm.script_flag1());
       // The routine stored X at $0060. It holds the record's offset with bit 15 removed, not the
       // full script address.
       EXPECT_EQ(rig.vm.read_native_word(0x0060), kScript & 0x7FFF);
     },
     [](MapVmRig&) {},
     [](testing::CartridgeKit& kit) {
       // The carry flag is the routine's answer: SEC means true and CLC means false. The wide
       // index mode makes STX store both bytes of the offset.
       bridge_test::place(kit, 0x028000, "STX $0060\nSEC\nRTL", testing::CpuMode::kWideIndex);
     }},
    {"a false ROM condition waits one unit behind itself",
     [] { return condition_script(0x028000); },
     [](MapVmRig& rig) {
       EXPECT_FALSE(rig.vm.script_flag1());
       EXPECT_FALSE(rig.vm.ended());
       EXPECT_EQ(rig.vm.wait(), 1);
       // The program counter is past the condition record, so after one unit the script goes on
       // there and does not ask again.
       EXPECT_EQ(rig.vm.map_pc(), kScript + 6);
     },
     [](MapVmRig&) {},
     [](testing::CartridgeKit& kit) { bridge_test::place(kit, 0x028000, "CLC\nRTL"); }},
    {"inline 65816 code runs with the script's bank and continues where it says",
     [] {
       Script s;
       // The code returns in X the offset where the script continues. $820B is kScript + 11,
       // behind the control byte and the 10 code bytes.
       s.control(kInline65816).code("LDA #$77\nSTA $7E0061\nLDX #$820B\nRTL");  // 10 bytes
       return s.control(kScriptFlag1On).control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.read_native_byte(0x0061), 0x77);
       // The length of the inline code can also be found without running it, and both ways must
       // agree on kScript + 11.
       EXPECT_EQ(rig.vm.skip_inline_65816(kScript), kScript + 11);
       EXPECT_EQ(rig.vm.map_pc(), kScript + 12);
       EXPECT_TRUE(rig.vm.script_flag1()) << "the record at the returned offset ran";
     }},
    {"inline code edits the current object through X and the pool sees it",
     [] {
       Script s;
       spawn(s).control(kInline65816).code("LDA #$5A\nSTA $0008,X\nLDX #$8214\nRTL");  // 8 bytes
       return s.control(kEnd);
     },
     [](MapVmRig& rig) {
       // Offset 8 from X is the object's flags byte, the same offset that code 54 uses below. The
       // write goes to console memory and must show up in the pool's object.
       EXPECT_EQ(only_object(rig).flags, 0x5A);
       EXPECT_TRUE(rig.vm.ended());
       EXPECT_EQ(rig.vm.map_pc(), kScript + 20);
     }},
    {"a map code call runs the routine one past its operand with X the current object",
     [] {
       Script s;
       spawn(s);
       // The operand $027FFF plus one is $028000, where the routine is placed.
       return s.control(kMapCodeCall).u24(0x027FFF).control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.read_native_word(0x0062),
                 rig.vm.original_object_pointer(rig.vm.current_object()));
       EXPECT_TRUE(rig.vm.ended());
     },
     [](MapVmRig&) {},
     [](testing::CartridgeKit& kit) {
       bridge_test::place(kit, 0x028000, "STX $0062\nRTL", testing::CpuMode::kWideIndex);
     }},
};
INSTANTIATE_TEST_SUITE_P(Flow, MapInterpreterControls, ::testing::ValuesIn(kFlowCases));

// Object editing records act on the object the script created last.
Script edited(std::initializer_list<uint8_t> record) {
  // The record comes as raw bytes, so the numbers in the case names are checked against the
  // interpreter without passing through the MapControl names. The spawn has no wait, so the edit
  // runs in the same advance.
  Script s;
  spawn(s);
  for (const uint8_t b : record) s.u8(b);
  return s.control(kEnd);
}

const ControlCase kObjectCases[] = {
    {"codes 48, 50, 52 set the rotations",
     [] {
       return edited({48, 1, 50, 2, 52, 3});
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.rot_x, 1);
       EXPECT_EQ(o.rot_y, 2);
       EXPECT_EQ(o.rot_z, 3);
     }},
    {"codes 54, 56, 58 write base bytes, words and longs",
     [] {
       // Each record is a code, a little-endian offset into the object, then the value with its
       // low byte first. Offset 8 is flags, 12 is world_x and 22 is the three-byte strategy.
       return edited({54, 8, 0, 0x5A, 56, 12, 0, 0x34, 0x12, 58, 22, 0, 0x56, 0x34, 0x02});
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.flags, 0x5A);
       EXPECT_EQ(o.world_x, 0x1234);
       EXPECT_EQ(o.strategy, 0x023456u);
     }},
    {"codes 60, 62, 64 write the extended record from ALX operands",
     [] {
       // The operands lie $FC48 above the offsets the pool uses: $FCC8 is path offset 0x80, $FCCA
       // is 0x82 and $FCCE is 0x86. Code 64 writes a word and then one byte right behind it.
       return edited(
           {60, 0xC8, 0xFC, 0x11, 62, 0xCA, 0xFC, 0x22, 0x33, 64, 0xCE, 0xFC, 0x44, 0x55, 0x66});
     },
     [](MapVmRig& rig) {
       // The object itself is not inspected; the call is here for its check that exactly one
       // object is active.
       const GameObject& o = only_object(rig);
       const uint16_t h = rig.vm.current_object();
       EXPECT_EQ(rig.pool.read_path_byte(h, 0x80), 0x11);
       EXPECT_EQ(rig.pool.read_path_word(h, 0x82), 0x3322);
       EXPECT_EQ(rig.pool.read_path_word(h, 0x86), 0x5544);
       EXPECT_EQ(rig.pool.read_path_byte(h, 0x88), 0x66);
       (void)o;
     }},
    {"codes 70, 72, 104, 106 load and add console memory",
     [] {
       // The order counts: each load must come before the add on the same field. Codes 70 and 104
       // work on a byte, 72 and 106 on a word, each with an object offset and a 24-bit source
       // address.
       return edited({70, 8,  0, 0x70, 0x00, 0x00, 104, 8,  0, 0x70, 0x00, 0x00,
                      72, 12, 0, 0x72, 0x00, 0x00, 106, 12, 0, 0x72, 0x00, 0x00});
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.flags, 0x02) << "0x81 + 0x81 wraps in 8 bits";
       EXPECT_EQ(o.world_x, 0x0002) << "0x8001 + 0x8001 wraps in 16 bits";
     },
     [](MapVmRig& rig) {
       rig.vm.bridge().write8(0x0070, 0x81);
       rig.vm.bridge().write16(0x0072, 0x8001);
     }},
    {"code 74 writes the record pointer",
     [] {
       return edited({74, 0x74, 0x00, 0x7E});
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.read_native_word(0x0074),
                 rig.vm.original_object_pointer(rig.vm.current_object()));
       // The shadow is keyed by the address as the script gave it, bank included. The entry for
       // $7E0075 shows that the pointer's high byte was recorded too.
       EXPECT_EQ(rig.vm.ram_shadow().count(0x7E0075), 1u);
     }},
    {"codes 90, 132, 140 set strategy flags and the second strategy word",
     [] {
       // Codes 90 and 132 have no operand, so all three records fit in five bytes. The word 0xFFFE
       // is stored as -2.
       return edited({90, 132, 140, 0xFE, 0xFF});
     },
     [](MapVmRig& rig) {
       const GameObject& o = only_object(rig);
       EXPECT_EQ(o.strategy_flags[0], 0x01);
       EXPECT_EQ(o.strategy_flags[3], 0x80);
       EXPECT_EQ(o.strategy_words[1], -2);
     }},
    {"code 12 removes every object of a shape except the player",
     [] { return Script().control(kRemoveShape).u16(0).u16(0x0777).control(kEnd); },
     [](MapVmRig& rig) {
       // Four objects are prepared and three carry 0x0777. The player is one of these and stays,
       // the other two go, and the object with 0x0778 stays as well.
       EXPECT_EQ(rig.pool.active_count(), 2u);
       EXPECT_TRUE(rig.pool.is_active(rig.vm.player()));
       EXPECT_EQ(rig.pool.at(rig.pool.active_handles()[1]).shape, 0x0778);
     },
     [](MapVmRig& rig) {
       const std::vector<uint16_t> h = rig.spawn(4);
       for (const uint16_t handle : h) rig.pool.at(handle).shape = 0x0777;
       rig.pool.at(h[2]).shape = 0x0778;
       rig.vm.set_player(h[0]);
     }},
    {"editing records without a current object skip their full length",
     [] {
       // No object is spawned by this script. If one record were skipped with a wrong length, its
       // operand bytes would be read as control codes and the script would lose its place before
       // kEnd.
       return Script()
           .control(kSetRotX)
           .u8(1)
           .control(kSetBaseByte)
           .u16(8)
           .u8(1)
           .control(kSetBaseWord)
           .u16(8)
           .u16(1)
           .control(kSetBaseLong)
           .u16(8)
           .u24(1)
           .control(kSetPathByte)
           .u16(0xFD00)
           .u8(1)
           .control(kSetPathWord)
           .u16(0xFD00)
           .u16(1)
           .control(kSetPathWordAndByte)
           .u16(0xFD00)
           .u16(1)
           .u8(1)
           .control(kCopyBaseByte)
           .u16(8)
           .u24(0x70)
           .control(kStoreObjectPointer)
           .u24(0x74)
           .control(kSetStrategyFlag0)
           .control(kSetStrategyWord2)
           .u16(1)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_TRUE(rig.vm.ended());
       // Without a current object there is no pointer to store, so not even a zero is written to
       // the address.
       EXPECT_EQ(rig.vm.ram_shadow().count(0x74), 0u);
       EXPECT_EQ(rig.pool.at(1).flags, 0) << "an inactive current object is no object";
     },
     [](MapVmRig& rig) { rig.spawn(1); }},
};
INSTANTIATE_TEST_SUITE_P(Objects, MapInterpreterControls, ::testing::ValuesIn(kObjectCases));

const ControlCase kStateCases[] = {
    {"codes 6, 8, 108, 110 do nothing; 28 keeps its operand; 30-36 and 86-88 set flags",
     [] {
       // The operand 0x99 must be consumed by code 28, or it would be taken for the next control
       // code. Flag 2 is set and then cleared, so its false value comes from the clearing record.
       return Script()
           .control(kNoEffect6)
           .control(kNoEffect8)
           .control(kNoEffect108)
           .control(kNoEffect110)
           .control(kControl28)
           .u8(0x99)
           .control(kScriptFlag1On)
           .control(kScriptFlag2On)
           .control(kScriptFlag2Off)
           .control(kScriptFlag3On)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.control_28_operand(), 0x99);
       EXPECT_TRUE(rig.vm.script_flag1());
       EXPECT_FALSE(rig.vm.script_flag2());
       EXPECT_TRUE(rig.vm.script_flag3());
       EXPECT_TRUE(rig.vm.ended());
     }},
    {"codes 32 and 86 clear flags",
     [] {
       return Script()
           .control(kScriptFlag1On)
           .control(kScriptFlag1Off)
           .control(kScriptFlag3On)
           .control(kScriptFlag3Off)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_FALSE(rig.vm.script_flag1());
       EXPECT_FALSE(rig.vm.script_flag3());
     }},
    {"code 14 sets the stage count", [] { return Script().control(kSetStageCount).control(kEnd); },
     [](MapVmRig& rig) {
       // The record has no operand, the 50 comes from the interpreter. The host value and the
       // console word must agree, as in the other state cases that read both.
       EXPECT_EQ(rig.vm.stage_count(), 50);
       EXPECT_EQ(rig.vm.read_native_word(rig.vm.symbols().stagecnt), 50);
     }},
    {"code 16 requests a background and code 100 waits for it",
     [] {
       return Script()
           .control(kRequestBackground)
           .u16(0x0123)
           .control(kWaitForBackground)
           .control(kScriptFlag1On)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       const MapVmSymbols& s = rig.vm.symbols();
       EXPECT_EQ(rig.vm.background(), 0x0123);
       EXPECT_EQ(rig.vm.read_native_word(s.currentbg), 0x0123);
       // Prepare left bit 0 set and the request adds 0x04, so 0x05 shows that the other flag bits
       // survive.
       EXPECT_EQ(rig.vm.read_native_byte(s.bgflags), 0x05);
       EXPECT_TRUE(rig.vm.background_request());
       // The wait record keeps the program counter on itself and asks for one unit, so each later
       // advance tests the request again.
       EXPECT_EQ(rig.vm.map_pc(), kScript + 3);
       EXPECT_EQ(rig.vm.wait(), 1);
       rig.vm.advance_distance(2);
       EXPECT_EQ(rig.vm.map_pc(), kScript + 3) << "still waiting";
       // Completing the request runs the script on at once. No further advance is needed before
       // the flag and the end are visible.
       rig.vm.complete_background_request();
       EXPECT_TRUE(rig.vm.script_flag1());
       EXPECT_TRUE(rig.vm.ended());
     },
     [](MapVmRig& rig) { rig.vm.bridge().write8(rig.vm.symbols().bgflags, 0x01); }},
    {"code 98 sets the background without a request; code 102 sets BGFLAGS bit 3",
     [] {
       return Script()
           .control(kSetBackground)
           .u8(0)
           .u16(0x0456)
           .control(kSetBackgroundFlag3)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       const MapVmSymbols& s = rig.vm.symbols();
       EXPECT_EQ(rig.vm.read_native_word(s.currentbg), 0x0456);
       EXPECT_EQ(rig.vm.read_native_word(s.bg_dmalist), 0x0456);
       // Only bit 3 is set. Bit 2, which code 16 sets with its request, stays clear.
       EXPECT_EQ(rig.vm.read_native_byte(s.bgflags), 0x08);
       EXPECT_FALSE(rig.vm.background_request());
     }},
    {"code 20 starts music", [] { return Script().control(kMusic).u8(7).control(kEnd); },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.music(), 7);
       EXPECT_EQ(rig.vm.read_native_byte(rig.vm.symbols().bgm_music), 7);
       // Prepare set this counter to 9, so the 0 proves that starting the music resets it.
       EXPECT_EQ(rig.vm.ram_shadow().at(rig.vm.symbols().bgmcnt), 0);
     },
     [](MapVmRig& rig) { rig.vm.bridge().write8(rig.vm.symbols().bgmcnt, 9); }},
    {"code 20 only records the music while PSHIPFLAGS2 bit 7 is set",
     [] { return Script().control(kMusic).u8(7).control(kEnd); },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.music(), 7);
       // The console byte must not be written at all while the bit is set, so the case looks for a
       // missing shadow entry and not for a value.
       EXPECT_EQ(rig.vm.ram_shadow().count(rig.vm.symbols().bgm_music), 0u);
     },
     [](MapVmRig& rig) { rig.vm.bridge().write8(rig.vm.symbols().pshipflags2, 0x80); }},
    {"codes 22, 24, 26 set the dots mode",
     [] { return Script().control(kDotsOne).control(kDotsMinusOne).control(kEnd); },
     [](MapVmRig& rig) {
       // The later record wins, and -1 appears in the console word as 0xFFFF.
       EXPECT_EQ(rig.vm.dots(), -1);
       EXPECT_EQ(rig.vm.read_native_word(rig.vm.symbols().dotsflag), 0xFFFF);
     }},
    {"code 22 clears the dots mode",
     [] { return Script().control(kDotsOne).control(kDotsZero).control(kEnd); },
     [](MapVmRig& rig) { EXPECT_EQ(rig.vm.dots_mode(), 0); }},
    {"codes 82 and 84 switch the display; 76 waits for the fade-out",
     [] {
       return Script()
           .control(kDisplayOn)
           .control(kFastFadeOut)
           .control(kWaitForFadeOut)
           .control(kDisplayOff)
           .control(kScriptFlag1On)
           .control(kWaitForFadeOut)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.fade_step(), -2);
       EXPECT_EQ(rig.vm.map_pc(), kScript + 2) << "waiting at code 76";
       // After eight phases at a step of -2 the display is off. Ticking alone does not move the
       // script, which goes on at the next advance.
       for (int phase = 0; phase < 8; ++phase) rig.vm.tick_video_phase();
       EXPECT_FALSE(rig.vm.display_on());
       rig.vm.advance_distance(2);
       EXPECT_TRUE(rig.vm.script_flag1());
       // The script reaches its end only because the second fade-out wait passes at once with the
       // display already off.
       EXPECT_TRUE(rig.vm.ended());
       EXPECT_EQ(rig.vm.read_native_byte(rig.vm.symbols().xinidisp1), 0x80);
     }},
    {"codes 66, 68, 78 start fades",
     [] { return Script().control(kDisplayOff).control(kFadeIn).control(kEnd); },
     [](MapVmRig& rig) {
       // No video phase has run yet, so the level is still 0 although the fade-in has already
       // switched the display on.
       EXPECT_EQ(rig.vm.fade_step(), 1);
       EXPECT_TRUE(rig.vm.display_on());
       EXPECT_EQ(rig.vm.fade_level(), 0);
     }},
    {"code 68 and 78", [] { return Script().control(kFastFadeIn).control(kFadeOut).control(kEnd); },
     [](MapVmRig& rig) { EXPECT_EQ(rig.vm.fade_step(), -1); }},
    {"codes 92, 94, 96 write console bytes",
     [] {
       // The three records fill six bytes in a row, $80 to $85, with 0x11, 0x22 and so on up to
       // 0x66, so a misplaced byte shows at its index.
       return Script()
           .control(kWriteByte)
           .u8(0x11)
           .u24(0x7E0080)
           .control(kWriteTwoBytes)
           .u8(0x22)
           .u8(0x33)
           .u24(0x0081)
           .control(kWriteThreeBytes)
           .u8(0x44)
           .u8(0x55)
           .u8(0x66)
           .u24(0x0083)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       for (uint32_t i = 0; i < 6; ++i) {
         EXPECT_EQ(rig.vm.read_native_byte(0x0080 + i), 0x11 * (i + 1)) << i;
       }
       // Reads see bank $7E and the low addresses as the same memory, but the shadow keeps the
       // address each record used: $7E0080 for the first, $0085 for the last byte.
       EXPECT_EQ(rig.vm.ram_shadow().at(0x7E0080), 0x11);
       EXPECT_EQ(rig.vm.ram_shadow().at(0x0085), 0x66);
     }},
    {"message codes record the number and call the routine when it exists",
     [] {
       return Script()
           .control(kSendMessage)
           .u8(5)
           .control(kSendMessage2)
           .u8(6)
           .control(kSendMessageX)
           .u8(7)
           .control(kSendMessageX2)
           .u8(8)
           .control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.sent_messages(), (std::vector<uint8_t>{5, 6, 7, 8}));
       // The routine stores A, which holds the message number. The 7 belongs to the one code whose
       // routine has a symbol; message 8 came later and left the byte alone.
       EXPECT_EQ(rig.vm.read_native_byte(0x0090), 7) << "only SEND_MESSAGEX_L exists";
       EXPECT_TRUE(rig.vm.ended());
     },
     [](MapVmRig&) {},
     [](testing::CartridgeKit& kit) {
       bridge_test::place(kit, 0x028000, "STA $0090\nRTL");
       kit.symbol("SEND_MESSAGEX_L", 0x028000);
     }},
    {"code 136 is skipped and recorded; 138 waits in sixteenths",
     [] {
       // Code 136 has one operand that must be skipped with it. Each record is 2 bytes long, so
       // the script rests at kScript + 4, and the wait is 2 * 16 = 32.
       return Script().control(kSkipped).u8(0xFF).control(kWaitSixteenths).u8(2).control(kEnd);
     },
     [](MapVmRig& rig) {
       EXPECT_EQ(rig.vm.skipped_controls(), std::vector<uint8_t>{136});
       EXPECT_EQ(rig.vm.wait(), 32);
       EXPECT_EQ(rig.vm.map_pc(), kScript + 4);
     }},
    {"code 138 with 0 stops with no wait",
     [] { return Script().control(kWaitSixteenths).u8(0).control(kEnd); },
     [](MapVmRig& rig) {
       // Code 138 ends the advance even with nothing to wait for, while code 18 with 0 runs
       // straight on to the next record, as the case below shows.
       EXPECT_EQ(rig.vm.wait(), 0);
       EXPECT_FALSE(rig.vm.ended());
     }},
    {"code 18 with 0 continues", [] { return Script().control(kWait).u16(0).control(kEnd); },
     [](MapVmRig& rig) { EXPECT_TRUE(rig.vm.ended()); }},
};
INSTANTIATE_TEST_SUITE_P(State, MapInterpreterControls, ::testing::ValuesIn(kStateCases));

// The compare-and-branch records: v is the console byte, c the record's comparand.
struct BranchCase {
  MapControl control;
  uint8_t value;
  uint8_t comparand;
  bool taken;
};

TEST(MapInterpreterBranches, CompareTheConsoleByte) {
  // The comparison is unsigned: 0x10 is not above 0x90 and 0x00 is below 0x80, though signed bytes
  // would give the opposite. Equal values are neither below nor above.
  const BranchCase cases[] = {
      {kBranchIfBelow, 0x10, 0x20, true},  {kBranchIfBelow, 0x20, 0x10, false},
      {kBranchIfBelow, 0x10, 0x10, false}, {kBranchIfAbove, 0x20, 0x10, true},
      {kBranchIfAbove, 0x10, 0x90, false}, {kBranchIfAbove, 0x10, 0x10, false},
      {kBranchIfEqual, 0x33, 0x33, true},  {kBranchIfEqual, 0x33, 0x34, false},
      {kBranchIfBelow, 0x00, 0x80, true},
  };
  for (const BranchCase& c : cases) {
    // The lambdas hold c by reference, which works because the case is run and checked within the
    // same loop pass. Its own check is empty, since the result is compared after the run.
    const ControlCase run_case{"branch",
                               [&] {
                                 // The branch record is 7 bytes long. Not taken, it falls onto the
                                 // kEnd at kScript + 7; taken, it lands on the flag record at
                                 // kScript + 8. The flag therefore tells which way the script
                                 // went.
                                 return Script()
                                     .control(c.control)
                                     .u24(0x7E0099)
                                     .u8(c.comparand)
                                     .u16((kScript + 8) & 0xFFFF)
                                     .control(kEnd)
                                     .control(kScriptFlag1On)
                                     .control(kEnd);
                               },
                               [](MapVmRig&) {},
                               [&](MapVmRig& rig) { rig.vm.bridge().write8(0x0099, c.value); }};
    const std::unique_ptr<MapVmRig> rig = run(run_case);
    EXPECT_EQ(rig->vm.script_flag1(), c.taken)
        << int{static_cast<uint8_t>(c.control)} << " v=" << int{c.value}
        << " c=" << int{c.comparand};
  }
}

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
