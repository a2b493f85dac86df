/*
 * Drives the native strategy scheduler over small hand-assembled 65816 routines that stand in for
 * the game's strategies. For an active object the scheduler enters the dispatch routine, which
 * jumps through the object's strategy pointer; the strategy may then unlink records, set ALDEAD or
 * loop until the instruction limit stops it. Routines and scheduler share the object records, the
 * two list heads and a few RAM bytes, so the results are read back from the pool, the tick counts
 * and captured warnings. Much of it is about which object comes next once a strategy has changed
 * the list it is being walked from.
 */
#include "simulation/map/strategy_scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "tests/simulation/console/bridge_rig.h"
#include "tests/simulation/failure.h"
#include "tests/simulation/map/map_vm_rig.h"

namespace zorvane::simulation::map_vm_test {
namespace {

using bridge_test::place;
using test::failure_of;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr uint32_t kDoStrat = 0x008000;
constexpr uint32_t kRemoveDead = 0x008100;
constexpr uint32_t kInitStrats = 0x008300;
constexpr uint32_t kCounting = 0x008200;     // counts its calls in AL_FLAGS
constexpr uint32_t kSelfRemoval = 0x008210;  // unlinks its own record
// Neither the removal routine nor the counting strategy clears this byte again, so the scheduler
// has to do it before the next object.
constexpr uint32_t kDeath = 0x008220;        // sets ALDEAD
constexpr uint32_t kPathLoop = 0x008230;     // a path strategy that never returns
// Upper end of the path range that starts at kPathLoop. A failing strategy inside the range is
// recovered; one outside, such as kPlainLoop at 0x8250, makes the tick throw.
constexpr uint32_t kPathsEnd = 0x008238;
constexpr uint32_t kPlainLoop = 0x008250;       // the same outside the path range
constexpr uint32_t kBurstView = 0x008260;       // copies GAMEFLAGS2 to kBurstSeen
constexpr uint32_t kRemovePrevious = 0x008280;  // removes the object before its own
constexpr uint32_t kRemoveNext = 0x0082A0;      // removes the object behind its own
constexpr uint32_t kSpawnBehind = 0x0082C0;     // takes the first free record, links it behind
constexpr uint32_t kAlDead = 0x0030;
constexpr uint32_t kGameFlags2 = 0x0040;
constexpr uint32_t kBurstSeen = 0x0041;
constexpr uint32_t kMapVar1 = 0x0042;
constexpr uint32_t kBurstHang = 0x0044;  // non-zero: the burst strategy never returns
constexpr uint32_t kInitMark = 0x0050;
constexpr uint32_t kGameFrame = 0x1640;
// Instruction budget handed to the scheduler. The endless loops end by exceeding it, while the
// well-behaved routines here need far fewer instructions.
constexpr uint64_t kLimit = 200;

// A cartridge with a dispatch that jumps through the object's strategy pointer (base +22) and a
// dead-object removal that unlinks the record at X into the free list (default ALLST/ALFREELST).
testing::CartridgeKit scheduler_kit(bool failing_removal = false) {
  testing::CartridgeKit kit;
  // Copies the three pointer bytes at $16 to $18 of the record into $10 to $12. The accumulator is
  // 8 bits wide here, hence three load and store pairs, while X must be 16 bits wide to hold a
  // record address.
  const testing::AssembledBlock dispatch =
      testing::assemble(kDoStrat, "LDA $16,X\nSTA $10\nLDA $17,X\nSTA $11\nLDA $18,X\nSTA $12",
                        testing::CpuMode::kWideIndex);
  kit.bytes(kDoStrat, dispatch.bytes);
  // The jump is placed directly behind the assembled block, so execution falls into it. It pushes
  // no return address, which means the strategy's own RTL returns to whoever called the dispatch.
  kit.bytes(kDoStrat + static_cast<uint32_t>(dispatch.bytes.size()),
            {0xDC, 0x10, 0x00});  // JML [$0010]
  // In the working removal, word 0 of a record is the next link and word 2 the previous one, with
  // 0 meaning none. The branch operands are byte distances: BEQ $08 skips TAY, LDA, STA and BRA (1
  // + 2 + 3 + 2 bytes), so a changed instruction in between needs a new distance. Freeing
  // overwrites word 0 with the free list link, so a removed record no longer leads to its old
  // successor.
  if (failing_removal) {
    place(kit, kRemoveDead, "JMP $408000");
  } else {
    // prev in $20, next in $22; patch the neighbours or the head, then push onto the free list.
    place(kit, kRemoveDead,
          "REP #$30\nLDA $0002,X\nSTA $20\nLDA $0000,X\nSTA $22\nLDA $20\nBEQ $08\nTAY\n"
          "LDA $22\nSTA $0000,Y\nBRA $05\nLDA $22\nSTA $12AD\nLDA $22\nBEQ $06\nTAY\nLDA $20\n"
          "STA $0002,Y\nLDA $12AF\nSTA $0000,X\nSTX $12AF\nRTL",
          testing::CpuMode::kNative16);
  }
  place(kit, kInitStrats, "LDA #$5A\nSTA $0050\nRTL");
  place(kit, kCounting, "INC $0008,X\nRTL", testing::CpuMode::kWideIndex);
  // Ends in a jump, not a call, so the RTL of the removal routine also ends the strategy. The two
  // neighbour-removing strategies below do the same after loading the other record's address into
  // X.
  place(kit, kSelfRemoval, "INC $0008,X\nJMP $008100", testing::CpuMode::kWideIndex);
  place(kit, kDeath, "LDA #$01\nSTA $0030\nRTL");
  // A displacement of $FE is -2, the length of the branch itself, so it jumps back onto its own
  // opcode. The BNE in the burst strategy hangs the same way while $0044 is non-zero.
  place(kit, kPathLoop, "BRA $FE");
  place(kit, kPlainLoop, "BRA $FE");
  place(kit, kBurstView, "LDA $0040\nSTA $0041\nLDA $0044\nBNE $FE\nRTL");
  place(kit, kRemovePrevious, "REP #$20\nLDA $0002,X\nTAX\nJMP $008100",
        testing::CpuMode::kWideIndex);
  place(kit, kRemoveNext, "REP #$20\nLDA $0000,X\nTAX\nJMP $008100", testing::CpuMode::kWideIndex);
  // The taken record keeps the bytes it held when it was freed (its strategy among them).
  place(kit, kSpawnBehind,
        "REP #$30\nLDY $12AF\nLDA $0000,Y\nSTA $12AF\nLDA $0000,X\nSTA $0000,Y\nTXA\n"
        "STA $0002,Y\nTYA\nSTA $0000,X\nLDA $0000,Y\nBEQ $04\nTAX\nTYA\nSTA $0002,X\nRTL",
        testing::CpuMode::kNative16);
  kit.symbol("DO_STRAT_L", kDoStrat)
      .symbol("INIT_STRATS_L", kInitStrats)
      .symbol("REMOVEDEADAL_L", kRemoveDead)
      .symbol("PATHDHA_ISTRAT", kPathLoop)
      .symbol("PATHS", kPathsEnd)
      .symbol("ALDEAD", kAlDead)
      .symbol("GAMEFRAME", kGameFrame)
      .symbol("VIEWOUTOFLB1_STRAT", kBurstView)
      .symbol("MAPVAR1", kMapVar1)
      .symbol("GAMEFLAGS2", kGameFlags2);
  return kit;
}

struct SchedulerRig : MapVmRig {
  explicit SchedulerRig(bool failing_removal = false)
      : MapVmRig(scheduler_kit(failing_removal)), scheduler(symbols, pool, vm, kLimit) {}

  // Objects at the end of the active list, one per strategy.
  std::vector<uint16_t> objects(std::initializer_list<uint32_t> strategies) {
    // The handles come back in list order, so h[i] in the tests runs the i-th strategy given. In a
    // fresh rig they count from 1, which is why the diagnostics call h[0] object 1.
    std::vector<uint16_t> handles = spawn(strategies.size());
    size_t i = 0;
    for (const uint32_t strategy : strategies) pool.at(handles[i++]).strategy = strategy;
    return handles;
  }

  // Built from the symbols, pool and vm of the base class, which are complete by then because
  // bases are constructed before members.
  NativeStrategyScheduler scheduler;
};

TEST(StrategyScheduler, ConstructionNamesTheFirstMissingSymbol) {
  // The positions matter: 5, 6, 8 and 9 are the RAM symbols, and both index checks below repeat
  // those numbers. Reordering this list means changing them too.
  const std::array<const char*, 10> names = {
      "DO_STRAT_L", "INIT_STRATS_L", "REMOVEDEADAL_L",     "PATHDHA_ISTRAT", "PATHS",
      "ALDEAD",     "GAMEFRAME",     "VIEWOUTOFLB1_STRAT", "MAPVAR1",        "GAMEFLAGS2"};
  for (size_t missing = 0; missing < names.size(); ++missing) {
    testing::CartridgeKit kit;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i == missing) continue;
      const bool ram = i == 5 || i == 6 || i == 8 || i == 9;
      kit.symbol(names[i], ram ? 0x7E0100 : 0x018000);
    }
    // A RAM name listed only in ROM space, or a ROM name only in work RAM, is still missing.
    const bool ram = missing == 5 || missing == 6 || missing == 8 || missing == 9;
    // The tested name is still defined, but in the wrong address space, so a lookup by name alone
    // would not notice the mistake.
    kit.symbol(names[missing], ram ? 0x018000 : 0x7E8000);
    MapVmRig rig(kit);
    EXPECT_EQ(failure_of<std::runtime_error>(
                  [&] { NativeStrategyScheduler(rig.symbols, rig.pool, rig.vm, kLimit); }),
              std::string(ram ? "missing strategy RAM symbol: " : "missing strategy ROM symbol: ") +
                  names[missing]);
  }
  // All symbols are present here, which leaves the zero limit as the sole reason to refuse.
  MapVmRig rig(scheduler_kit());
  EXPECT_EQ(failure_of<std::invalid_argument>(
                [&] { NativeStrategyScheduler(rig.symbols, rig.pool, rig.vm, 0); }),
            "native object instruction limit cannot be zero");
}

TEST(StrategyScheduler, EmptyListRunsOnlyTheSetUp) {
  SchedulerRig rig;
  // Starts the frame word at its maximum so that the single increment in begin_tick must wrap over
  // both bytes to 0.
  rig.vm.write_native_word(kGameFrame, 0xFFFF);
  EXPECT_GT(rig.scheduler.begin_tick(), 0u);
  EXPECT_EQ(rig.vm.read_native_word(kGameFrame), 0);
  EXPECT_EQ(rig.vm.read_native_byte(kInitMark), 0x5A);
  // The set-up belongs to begin_tick; tick_all must neither repeat it nor count its instructions.
  const StrategyTickCounts counts = rig.scheduler.tick_all();
  EXPECT_EQ(counts.objects_ticked, 0u);
  EXPECT_EQ(counts.removal_runs, 0u);
  EXPECT_EQ(counts.instructions, 0u);
}

TEST(StrategyScheduler, EachObjectRunsOnce) {
  SchedulerRig rig;
  const std::vector<uint16_t> h = rig.objects({kCounting, kCounting, kCounting});
  const StrategyTickCounts counts = rig.scheduler.tick_all();
  EXPECT_EQ(counts.objects_ticked, 3u);
  EXPECT_EQ(counts.removal_runs, 0u);
  // The 7 are three loads, three stores and the long jump, and the 2 are INC and RTL, so 27 in
  // total leaves no room for extra native work between objects.
  EXPECT_EQ(counts.instructions, 3u * 9u) << "7 dispatch + 2 strategy instructions each";
  for (const uint16_t handle : h) EXPECT_EQ(rig.pool.at(handle).flags, 1) << handle;
}

TEST(StrategyScheduler, SelfRemovalContinuesWithTheOldSuccessor) {
  SchedulerRig rig;
  const std::vector<uint16_t> h = rig.objects({kCounting, kSelfRemoval, kCounting, kCounting});
  const StrategyTickCounts counts = rig.scheduler.tick_all();
  EXPECT_EQ(counts.objects_ticked, 4u);
  // The strategy unlinked the record itself and left ALDEAD at 0, so the scheduler must not run
  // the removal a second time.
  EXPECT_EQ(counts.removal_runs, 0u);
  EXPECT_FALSE(rig.pool.is_active(h[1]));
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{h[0], h[2], h[3]}));
  for (const uint16_t handle : {h[0], h[2], h[3]}) EXPECT_EQ(rig.pool.at(handle).flags, 1);
}

TEST(StrategyScheduler, RemovedSuccessorIsPassedOver) {
  SchedulerRig rig;
  const std::vector<uint16_t> h = rig.objects({kRemoveNext, kCounting, kCounting});
  const StrategyTickCounts counts = rig.scheduler.tick_all();
  // The successor known before the strategy ran is h[1], which is on the free list afterwards.
  // Following it would leave the active list, so the walk has to arrive at h[2] instead.
  EXPECT_EQ(counts.objects_ticked, 2u);
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{h[0], h[2]}));
  EXPECT_EQ(rig.pool.at(h[2]).flags, 1);
}

TEST(StrategyScheduler, ReallocatedSlotIsTickedAgainAsTheNewObject) {
  SchedulerRig rig;
  // The first object counts to 1, the second frees it, and the third takes it from the top of the
  // free list and links it behind itself. The record keeps its counting strategy and its count, so
  // meeting it again at the end of the list raises the count to 2.
  const std::vector<uint16_t> h = rig.objects({kCounting, kRemovePrevious, kSpawnBehind});
  const StrategyTickCounts counts = rig.scheduler.tick_all();
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{h[1], h[2], h[0]}));
  EXPECT_EQ(counts.objects_ticked, 4u);
  EXPECT_EQ(rig.pool.at(h[0]).flags, 2) << "ticked once before its removal, once as the new object";
}

TEST(StrategyScheduler, DeathRunsTheRemovalOnceRightAfter) {
  SchedulerRig rig;
  const std::vector<uint16_t> h = rig.objects({kCounting, kDeath, kCounting});
  const StrategyTickCounts counts = rig.scheduler.tick_all();
  EXPECT_EQ(counts.objects_ticked, 3u);
  EXPECT_EQ(counts.removal_runs, 1u);
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{h[0], h[2]}));
  // A leftover ALDEAD would remove this object as well, so its survival shows that the flag was
  // cleared.
  EXPECT_EQ(rig.pool.at(h[2]).flags, 1);
}

TEST(StrategyScheduler, FailedPathObjectIsCleanedUpWithOneWarning) {
  SchedulerRig rig;
  const std::vector<uint16_t> h = rig.objects({kPathLoop, kCounting});
  diagnostics::ScopedCapture capture;
  const StrategyTickCounts counts = rig.scheduler.tick_all();
  EXPECT_THAT(capture.lines(),
              ElementsAre(StartsWith("warning: recovered failed path object: native strategy "
                                     "dispatch failed for object 1 at $8230 shape=$0 sword2=$0 "
                                     "rot=(0,0,0) sflags=(0,0,0,0) coll=$0 stratmem=$0 pathptr=$0 "
                                     "heap=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,: ")));
  // The failed object still counts as ticked.
  EXPECT_EQ(counts.objects_ticked, 2u);
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{h[1]}));
  EXPECT_EQ(rig.pool.at(h[1]).flags, 1) << "the tick goes on";
}

TEST(StrategyScheduler, PathObjectWhoseCleanupFailsIsDropped) {
  SchedulerRig rig(true);
  const std::vector<uint16_t> h = rig.objects({kCounting, kPathLoop});
  diagnostics::ScopedCapture capture;
  // With the removal routine failing too, the pool drops the object on the host side, and the call
  // reports 0 instead of throwing.
  EXPECT_EQ(rig.scheduler.tick_object(h[1]), 0u);
  EXPECT_THAT(capture.lines(),
              ElementsAre(StartsWith("warning: recovered failed path object: "),
                          StartsWith("warning: native path cleanup failed; dropping host "
                                     "object 2: ")));
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{h[0]}));
}

TEST(StrategyScheduler, OtherFailuresEndTheTickWithTheDiagnostic) {
  SchedulerRig rig;
  const std::vector<uint16_t> h = rig.objects({kCounting, kPlainLoop, kCounting});
  GameObject& object = rig.pool.at(h[1]);
  object.shape = 0x1A2B;
  // Printed as an unsigned 16-bit value, so -2 appears as fffe. The diagnostic writes its numbers
  // in hex without leading zeros.
  object.strategy_words[1] = -2;
  object.rot_x = 0x10;
  object.rot_z = 0xFF;
  object.strategy_flags = {1, 0x80, 0, 0x0C};
  object.extended[48] = 0x02;  // stratmem 2: the heap starts at $7EA131
  rig.vm.write_native_byte(0x7EA131, 0xAB);
  rig.vm.write_native_word(0x7EF13B, 0xBEEF);
  const std::string message = failure_of<std::runtime_error>([&] { rig.scheduler.tick_all(); });
  // rfind with position 0 can match at the start alone, so this is a prefix check; the rest of the
  // text comes from the processor error and is left open.
  EXPECT_EQ(message.rfind("native strategy dispatch failed for object 2 at $8250 shape=$1a2b "
                          "sword2=$fffe rot=(10,0,ff) sflags=(1,80,0,c) coll=$0 stratmem=$2 "
                          "pathptr=$beef heap=ab,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,: 65C816 ",
                          0),
            0u)
      << message;
  EXPECT_EQ(rig.pool.at(h[0]).flags, 1);
  EXPECT_EQ(rig.pool.at(h[2]).flags, 0) << "the tick ended";
}

TEST(StrategyScheduler, BurstFlagIsClearDuringTheStrategyAndRestoredAfter) {
  // The hanging variant matters because the flag must be put back on the exception path as well as
  // on a normal return.
  for (const bool throws : {false, true}) {
    SchedulerRig rig;
    const std::vector<uint16_t> h = rig.objects({kBurstView});
    rig.vm.write_native_byte(kGameFlags2, 0x03);
    // Records are 56 bytes apart from $0338 and handles start at 1, so handle n lies at $0338 + (n
    // - 1) * 56. One object exists here, so handle 6 is free and bit 0 of the flags is hidden: the
    // strategy sees 0x02 out of 0x03.
    rig.vm.write_native_word(kMapVar1, 0x0338 + 5 * 56);  // handle 6: not active
    rig.vm.write_native_byte(kBurstHang, throws ? 1 : 0);
    if (throws) {
      EXPECT_THROW(rig.scheduler.tick_object(h[0]), std::runtime_error);
    } else {
      rig.scheduler.tick_object(h[0]);
    }
    EXPECT_EQ(rig.vm.read_native_byte(kBurstSeen), 0x02) << throws;
    EXPECT_EQ(rig.vm.read_native_byte(kGameFlags2), 0x03) << throws;
  }
  SchedulerRig rig;
  const std::vector<uint16_t> h = rig.objects({kBurstView, kCounting});
  rig.vm.write_native_byte(kGameFlags2, 0x01);
  rig.vm.write_native_word(kMapVar1, 0x0338 + 56);  // handle 2: active, so the flag stays
  rig.scheduler.tick_object(h[0]);
  EXPECT_EQ(rig.vm.read_native_byte(kBurstSeen), 0x01);
}

TEST(StrategyScheduler, NoObjectsKeepsOnlyTheListedHandles) {
  SchedulerRig rig;
  const std::vector<uint16_t> h = rig.objects({kCounting, kCounting, kDeath, kCounting});
  // Unused places hold 0, which matches no object because handles start at 1.
  const std::array<uint16_t, 4> keep = {h[1], h[2], 0, 0};
  const StrategyTickCounts counts = rig.scheduler.tick_all_no_objects(keep);
  // Objects that are not kept go straight to the removal without running their strategy. The dying
  // one is kept, so it runs first and is removed afterwards.
  EXPECT_EQ(counts.objects_ticked, 2u);
  EXPECT_EQ(counts.removal_runs, 3u) << "two not kept, one dead";
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{h[1]}));
  EXPECT_EQ(rig.pool.at(h[1]).flags, 1);

  SchedulerRig empty_keep;
  empty_keep.objects({kCounting, kCounting});
  const StrategyTickCounts removed = empty_keep.scheduler.tick_all_no_objects({});
  EXPECT_EQ(removed.objects_ticked, 0u);
  EXPECT_EQ(removed.removal_runs, 2u);
  EXPECT_EQ(empty_keep.pool.active_count(), 0u);
}

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
