/*
 * Runs short assembled routines on the 65C816 bridge and checks the instruction counts, registers,
 * work RAM and errors that come back. Apart from the first test, code is placed in a cartridge kit
 * before a rig is built from it. A call runs to its return, while a task may also halt at a stop
 * address and stay suspended in the bridge for resume_task. Registers and RAM carry over between
 * calls on one rig, so the order inside a test matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/simulation/console/bridge_rig.h"

namespace zorvane::simulation::bridge_test {
namespace {

constexpr std::size_t kBank = testing::CartridgeKit::kBankSize;

// Runs `action`, expecting the execution error; returns it for its fields.
template <typename Action>
Wdc65816ExecutionError expect_execution_error(Action action) {
  try {
    action();
  } catch (const Wdc65816ExecutionError& error) {
    return error;
  }
  // The failure is not fatal, so the caller goes on to check this blank error's fields, and those
  // checks may fail too.
  ADD_FAILURE() << "no Wdc65816ExecutionError";
  return Wdc65816ExecutionError("", 0, 0, 0);
}

// The long return address takes three bytes, moving the stack pointer from $1FFF to $1FFC. The
// limit of 0 still does not throw, so reaching the sentinel has to be tested before the limit.
TEST(BridgeCalls, EntryAtTheSentinelRunsNothing) {
  BridgeRig rig;
  Wdc65816Registers registers = small_registers();
  registers.a = 0x42;
  registers.x = 0x17;
  EXPECT_EQ(rig.bridge.call_long(0x7E01F0, registers, 0, false), 0u);
  EXPECT_EQ(registers.a, 0x42);
  EXPECT_EQ(registers.x, 0x17);
  EXPECT_EQ(registers.sp, 0x1FFC) << "the return address was pushed";
}

// The same registers pass through all three calls, so bytes left on the stack would show at once.
// The last routine runs JSR, INC, RTS, INC and RTS, which makes 5; its nested RTS returns to
// $0C9003 instead of ending the call.
TEST(BridgeCalls, ReturnsRestoreTheStack) {
  testing::CartridgeKit kit(16 * kBank);
  place(kit, 0x008000, "RTL");
  place(kit, 0x0C8000, "RTS");
  place(kit, 0x0C9000, "JSR $9010\nINC $10\nRTS");
  place(kit, 0x0C9010, "INC $10\nRTS");
  BridgeRig rig(kit);
  Wdc65816Registers registers = small_registers();
  EXPECT_EQ(rig.bridge.call_long(0x008000, registers, 10, false), 1u);
  EXPECT_EQ(registers.sp, 0x1FFF);
  EXPECT_EQ(rig.bridge.call_near(0x0C8000, registers, 10, false), 1u);
  EXPECT_EQ(registers.sp, 0x1FFF);
  EXPECT_EQ(rig.bridge.call(0x0C9000, registers, 10, false, false), 5u);
  EXPECT_EQ(rig.bridge.peek_ram8(0x7E0010), 2);
  EXPECT_EQ(registers.sp, 0x1FFF);
}

TEST(BridgeCalls, StatusDecidesRegisterWidths) {
  testing::CartridgeKit kit;
  place(kit, 0x008000, "RTL");
  BridgeRig rig(kit);
  Wdc65816Registers wide;
  wide.sp = 0x1FFF;
  wide.p = 0x04;
  wide.a = 0xABCD;
  wide.d = 0x0300;
  wide.db = 0x7E;
  rig.bridge.call_long(0x008000, wide, 10, false);
  EXPECT_EQ(wide.a, 0xABCD);
  EXPECT_EQ(wide.d, 0x0300);
  EXPECT_EQ(wide.db, 0x7E);
  EXPECT_EQ(wide.p, 0x04);

  // Only $34 is loaded in 8-bit mode. The $AB above it is left from the previous call's $ABCD, so
  // this block must follow the wide one.
  Wdc65816Registers narrow;
  narrow.sp = 0x1FFF;
  narrow.p = 0x24;  // 8-bit accumulator, 16-bit index registers
  narrow.a = 0x1234;
  narrow.x = 0x5678;
  rig.bridge.call_long(0x008000, narrow, 10, false);
  EXPECT_EQ(narrow.a, 0xAB34) << "B keeps the core's previous value";
  EXPECT_EQ(narrow.x, 0x5678);
  EXPECT_EQ(narrow.p, 0x24);

  Wdc65816Registers small = small_registers();
  small.x = 0x5678;
  rig.bridge.call_long(0x008000, small, 10, false);
  EXPECT_EQ(small.x, 0x0078) << "8-bit index registers have a zero high byte";
}

// Bank $40 is number 64, the first past a 64-bank image. NOP and JMP have both run when the new
// address is rejected, hence 2 instructions and a pc that is the jump's target.
TEST(BridgeCalls, EscapeIntoUnmappedRom) {
  testing::CartridgeKit kit(64 * kBank);
  place(kit, 0x008000, "NOP\nJMP $408000");
  place(kit, 0x008100, "JMP $7E2000");
  BridgeRig rig(kit);
  Wdc65816Registers registers = small_registers();
  registers.a = 0x99;
  const Wdc65816ExecutionError error =
      expect_execution_error([&] { rig.bridge.call_long(0x008000, registers, 100, false); });
  EXPECT_STREQ(error.what(), "65C816 subroutine at $8000 escaped into unmapped ROM at $408000");
  EXPECT_EQ(error.routine, 0x8000u);
  EXPECT_EQ(error.pc, 0x408000u);
  EXPECT_EQ(error.instructions, 2u);
  EXPECT_EQ(registers.a, 0x99) << "not written back";

  // Work RAM below $8000 is not ROM: code there runs on.
  rig.bridge.write_bytes(0x7E2000, testing::assemble(0x7E2000, "INC $20\nRTL").bytes);
  EXPECT_EQ(rig.bridge.call_long(0x008100, registers, 100, false), 3u);
  EXPECT_EQ(rig.bridge.peek_ram8(0x7E0020), 1);
}

// BRA $FC at $8002 goes back 4 from $8004, an endless loop. With a limit of 4 the run executes
// $8000, $8001, $8002 and $8000, and the error names $8001, which would have come next.
TEST(BridgeCalls, LimitListsTheRecentAddresses) {
  testing::CartridgeKit kit;
  place(kit, 0x008000, "NOP\nNOP\nBRA $FC");
  BridgeRig rig(kit);
  struct Case {
    uint64_t limit;
    std::string message;
    uint32_t pc;
  };
  std::string thirty_two;
  for (int i = 0; i < 32; ++i) {
    // The history holds 32 addresses. Of 100 steps numbered from 0 it keeps 68 to 99, and 68 % 3 =
    // 2 makes $8002 the first one listed.
    thirty_two += std::array<const char*, 3>{" $8000", " $8001", " $8002"}[(100 - 32 + i) % 3];
  }
  const Case cases[] = {
      {0, "65C816 subroutine at $8000 exceeded the instruction limit at $8000 (recent)", 0x8000},
      {4,
       "65C816 subroutine at $8000 exceeded the instruction limit at $8001 (recent $8000 $8001 "
       "$8002 $8000)",
       0x8001},
      {100,
       "65C816 subroutine at $8000 exceeded the instruction limit at $8001 (recent" + thirty_two +
           ")",
       0x8001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    Wdc65816Registers registers = small_registers();
    const Wdc65816ExecutionError error =
        expect_execution_error([&] { rig.bridge.call_long(0x008000, registers, c.limit, false); });
    EXPECT_EQ(error.what(), c.message);
    EXPECT_EQ(error.instructions, c.limit);
    EXPECT_EQ(error.pc, c.pc);
    EXPECT_EQ(error.routine, 0x8000u);
  }
}

// Six steps run: NOP and JMP in bank 0, NOP and JMP in the handler, then twice the BRA $FE that
// branches to itself. The message adds the addresses that led into the handler.
TEST(BridgeCalls, LimitReportsTheCrashHandler) {
  testing::CartridgeKit kit(32 * kBank);
  place(kit, 0x008000, "NOP\nJMP $1FDCAA");
  place(kit, 0x1FDCAA, "NOP\nJMP $1FDC9D");
  place(kit, 0x1FDC9D, "BRA $FE");
  BridgeRig rig(kit);
  Wdc65816Registers registers = small_registers();
  const Wdc65816ExecutionError error =
      expect_execution_error([&] { rig.bridge.call_long(0x008000, registers, 6, false); });
  EXPECT_STREQ(error.what(),
               "65C816 subroutine at $8000 exceeded the instruction limit at $1fdc9d (recent "
               "$8000 $8001 $1fdcaa $1fdcab $1fdc9d $1fdc9d); entered original crash handler "
               "at $1fdcaa after $8000 $8001");
}

// INC $10 takes two bytes, so the stop at $8002 is the NOP, and it is checked before that runs.
// Each leg has its own count: 1 for the INC, then 3 for NOP, INC and RTL.
TEST(BridgeCalls, TasksStopAndResume) {
  testing::CartridgeKit kit;
  place(kit, 0x008000, "INC $10\nNOP\nINC $10\nRTL");
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  const std::array<uint32_t, 2> stops = {0x009000, 0x008002};
  Wdc65816Registers registers = small_registers();
  Wdc65816TaskResult result = bridge.begin_long_task(0x008000, registers, stops, 100, false);
  EXPECT_EQ(result.instructions, 1u);
  EXPECT_EQ(result.stop_pc, 0x008002u);
  EXPECT_FALSE(result.finished);
  EXPECT_EQ(bridge.peek_ram8(0x7E0010), 1);

  Wdc65816Registers out;
  // out is a fresh register set, so the suspended state must come from the bridge. The task must
  // also get past $8002, which is still in stops.
  result = bridge.resume_task(out, stops, 100, false);
  EXPECT_EQ(result.instructions, 3u);
  EXPECT_EQ(result.stop_pc, 0u);
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(out.sp, 0x1FFF);
  EXPECT_EQ(bridge.peek_ram8(0x7E0010), 2);
  EXPECT_THROW(
      {
        try {
          bridge.resume_task(out, stops, 100, false);
        } catch (const std::logic_error& error) {
          // EXPECT_THROW checks only the type, so the text is compared here before the error is
          // thrown on.
          EXPECT_STREQ(error.what(), "no active 65C816 task to resume");
          throw;
        }
      },
      std::logic_error);

  // A task starting at a stop address does not stop there on its first operation.
  registers = small_registers();
  result = bridge.begin_long_task(0x008002, registers, stops, 100, false);
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.instructions, 3u);
}

// BRA $FC returns from $0C8004 to $0C8000, so each leg runs INC and BRA and stops at the loop
// head. One increment per leg keeps $7E0010 equal to the frame number.
TEST(BridgeCalls, LoopingTaskAndNearTask) {
  testing::CartridgeKit kit(16 * kBank);
  place(kit, 0x0C8000, "INC $10\nBRA $FC");
  place(kit, 0x0C8100, "RTS");
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  const std::array<uint32_t, 1> stops = {0x0C8000};
  Wdc65816Registers registers = small_registers();
  for (int frame = 1; frame <= 3; ++frame) {
    const Wdc65816TaskResult result =
        frame == 1 ? bridge.begin_near_task(0x0C8000, registers, stops, 100, false)
                   : bridge.resume_task(registers, stops, 100, false);
    EXPECT_EQ(result.instructions, 2u);
    EXPECT_EQ(result.stop_pc, 0x0C8000u);
    EXPECT_EQ(bridge.peek_ram8(0x7E0010), frame);
  }
  // A call abandons the suspended task.
  registers = small_registers();
  EXPECT_EQ(bridge.call_near(0x0C8100, registers, 10, false), 1u);
  EXPECT_THROW(bridge.resume_task(registers, stops, 100, false), std::logic_error);

  // A new task replaces a suspended one.
  bridge.begin_near_task(0x0C8000, registers, stops, 100, false);
  const Wdc65816TaskResult result = bridge.begin_near_task(0x0C8100, registers, stops, 100, false);
  EXPECT_TRUE(result.finished);
  // Were the first task kept underneath the finished one, this would run its loop again instead of
  // throwing.
  EXPECT_THROW(bridge.resume_task(registers, stops, 100, false), std::logic_error);
}

TEST(BridgeCalls, TaskFailures) {
  testing::CartridgeKit kit(64 * kBank);
  place(kit, 0x008000, "BRA $FE");
  place(kit, 0x008100, "JMP $C08000");
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  // With D at $0100, the message reads its direct-page bytes [$84] and [$86] from $7E0184 and
  // $7E0186.
  bridge.write8(0x7E0184, 0x5A);
  bridge.write8(0x7E0186, 0xA5);
  Wdc65816Registers registers = small_registers();
  registers.a = 0x12;
  registers.x = 0x34;
  registers.d = 0x0100;
  const std::array<uint32_t, 0> no_stops{};
  Wdc65816ExecutionError error = expect_execution_error(
      [&] { bridge.begin_long_task(0x008000, registers, no_stops, 2, false); });
  EXPECT_STREQ(error.what(),
               "65C816 task at $8000 exceeded the instruction limit at $8000 (P=$30 D=$100 A=$12 "
               "X=$34 [$84]=$5a [$86]=$a5 recent $8000 $8000)");
  EXPECT_EQ(error.instructions, 2u);
  EXPECT_THROW(bridge.resume_task(registers, no_stops, 2, false), std::logic_error);

  error = expect_execution_error(
      [&] { bridge.begin_long_task(0x008100, registers, no_stops, 10, false); });
  EXPECT_STREQ(error.what(), "65C816 task at $8100 escaped into unmapped ROM at $c08000");
  EXPECT_EQ(error.routine, 0x8100u);
  EXPECT_EQ(error.pc, 0xC08000u);
  EXPECT_EQ(error.instructions, 1u);
  EXPECT_THROW(bridge.resume_task(registers, no_stops, 2, false), std::logic_error);
}

// With the service on, the flag set by STA $50 leads to a copy of $4000 bytes into video memory
// and is cleared. Both runs count 4 instructions, so the copy adds none.
TEST(BridgeCalls, ServiceCopiesThePlanetBitmap) {
  testing::CartridgeKit kit;
  kit.symbol("PLANETDMA", 0x7E0050).symbol("VMAP2", 0x7E0052).symbol("BITMAP1", 0x700100);
  place(kit, 0x008000, "LDA #$01\nSTA $50\nNOP\nRTL");
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service);
    BridgeRig rig(kit);
    Wdc65816& bridge = rig.bridge;
    // The target is a word address: $3000 words is byte $6000, and $4000 bytes from there end at
    // $9FFF.
    bridge.write16(0x7E0052, 0x3000);
    std::vector<uint8_t> bitmap(0x4000);
    for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<uint8_t>(i * 3 + 1);
    bridge.write_bytes(0x700100, bitmap);
    Wdc65816Registers registers = small_registers();
    EXPECT_EQ(bridge.call_long(0x008000, registers, 10, service), 4u);
    const TaviPpuState& ppu = bridge.ppu_state();
    EXPECT_EQ(bridge.peek_ram8(0x7E0050), service ? 0 : 1);
    EXPECT_EQ(ppu.vram[0x6000], service ? bitmap[0] : 0);
    EXPECT_EQ(ppu.vram[0x9FFF], service ? bitmap[0x3FFF] : 0);
    EXPECT_EQ(ppu.vram[0xA000], 0);
  }
}

TEST(BridgeCalls, ProjectionFixSkipsAPointInTheViewerPlane) {
  // When PX holds zero on reaching PROJLX81, the bridge puts VANISHX into PR and continues at
  // PROJLX0, so only JMP and RTL are counted. With 5, the normal path runs JMP, LDA, STA and RTL,
  // leaves the $EE marker and keeps $1111.
  struct Case {
    const char* prefix;
    uint16_t depth;
    uint64_t instructions;
    uint8_t marker;
    uint16_t projected;
  };
  const Case cases[] = {
      {"_AORB", 0, 2, 0, 0x0070},
      {"_BQAE", 0, 2, 0, 0x0070},
      {"_AORB", 5, 4, 0xEE, 0x1111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + std::to_string(c.depth));
    testing::CartridgeKit kit;
    kit.symbol(std::string(c.prefix) + "PROJLX81", 0x008010)
        .symbol(std::string(c.prefix) + "PROJLX0", 0x008020)
        .symbol("PX", 0x7E0040)
        .symbol("PR", 0x7E0042)
        .symbol("VANISHX", 0x7E0044);
    place(kit, 0x008000, "JMP $8010");
    place(kit, 0x008010, "LDA #$EE\nSTA $60\nRTL");
    place(kit, 0x008020, "RTL");
    BridgeRig rig(kit);
    Wdc65816& bridge = rig.bridge;
    // The symbols act as direct-page offsets: D = $0100 plus $40 gives $7E0140, and STA $60 lands
    // at $7E0160.
    bridge.write16(0x7E0140, c.depth);
    bridge.write16(0x7E0142, 0x1111);
    bridge.write16(0x7E0144, 0x0070);
    Wdc65816Registers registers = small_registers();
    registers.d = 0x0100;
    EXPECT_EQ(bridge.call_long(0x008000, registers, 10, false), c.instructions);
    EXPECT_EQ(bridge.peek_ram8(0x7E0160), c.marker);
    EXPECT_EQ(bridge.peek_ram16(0x7E0142), c.projected);
  }
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
