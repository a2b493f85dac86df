/*
 * Checks the copies between the simulation's state and the records, lists and variables that
 * cartridge code works on in console RAM. The object tests fill a pool, copy it in, let cartridge
 * code or direct writes change the copies, and look at what comes back. The script tests do the
 * same with the interpreter's registers. Handles turn into record pointers, and pointers into
 * handles, only for active objects, so the meaning of a field depends on the lists as well as on
 * its own bytes. When a copy or a call fails, the pool or the registers must stay as they were.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/simulation/console/bridge_rig.h"
#include "tests/simulation/failure.h"
#include "tests/simulation/map/map_vm_rig.h"

namespace zorvane::simulation::map_vm_test {
namespace {

using test::failure_of;

// Records lie 56 bytes apart from 0x0338 on, and the extended parts keep the same spacing from
// 0x7E2000 on. Handle 3 thus has its record at 0x03A8 and its extended bytes at 0x7E2070.
constexpr uint16_t kAlblks = 0x0338;
constexpr uint16_t kAlSize = 56;
constexpr uint32_t kXalblks = 0x7E2000;
constexpr uint32_t kAllst = 0x12AD;
constexpr uint32_t kAlfreelst = 0x12AF;

// Handles count from 1 because 0 means no object: 1 gives 0x0338, 2 gives 0x0370 and 70 gives
// 0x1250. Handle 0 must not be passed, as it would give an address one record below the first.
constexpr uint16_t pointer_of(uint16_t handle) {
  return static_cast<uint16_t>(kAlblks + (handle - 1) * kAlSize);
}

// The handles a list in console RAM chains together, at most `limit` of them.
std::vector<uint16_t> chained(const Wdc65816& bridge, uint32_t head, size_t limit = 80) {
  std::vector<uint16_t> handles;
  // The first word of a record links to the next one, and 0 ends the list. The default limit lies
  // above the 70 records of the pool, so a list that runs in a circle comes out too long and fails
  // the comparison instead of hanging the test.
  for (uint16_t p = bridge.read16(head); p != 0 && handles.size() < limit; p = bridge.read16(p)) {
    handles.push_back(static_cast<uint16_t>((p - kAlblks) / kAlSize + 1));
  }
  return handles;
}

TEST(MapVmObjectSync, AnEmptyPoolIsOneFreeList) {
  MapVmRig rig;
  Wdc65816& bridge = rig.vm.bridge();
  // A stale head shows that the copy writes the 0 of an empty active list and does not count on
  // RAM being clear.
  bridge.write16(kAllst, 0x1234);
  rig.vm.sync_objects_to_cpu();
  EXPECT_EQ(bridge.read16(kAllst), 0);
  EXPECT_EQ(bridge.read16(kAlfreelst), kAlblks);
  EXPECT_EQ(chained(bridge, kAlfreelst), rig.pool.free_handles());
  EXPECT_EQ(bridge.read16(pointer_of(70)), 0) << "the last free record ends the list";
  rig.vm.sync_objects_from_cpu();
  EXPECT_TRUE(rig.pool.active_handles().empty());
  EXPECT_TRUE(rig.vm.ram_shadow().empty()) << "object copies are not shadowed";
}

// Free links already in place are not written again; any that are not are put back.
TEST(MapVmObjectSync, TheFreeListIsRewrittenWhereConsoleRamLostIt) {
  MapVmRig rig;
  rig.spawn(2);
  Wdc65816& bridge = rig.vm.bridge();
  rig.vm.sync_objects_to_cpu();
  bridge.write16(pointer_of(10), 0xBEEF);  // inside the free list
  // 0x0338 is record 1, which the removal below puts at the head of the free list. If this link
  // were left standing, the list would run in a circle.
  bridge.write16(pointer_of(70), 0x0338);  // the last free record, which ends the list
  rig.pool.remove(1);                      // and the pool's own list moves on
  rig.vm.sync_objects_to_cpu();
  EXPECT_EQ(chained(bridge, kAlfreelst), rig.pool.free_handles());
  EXPECT_EQ(bridge.read16(pointer_of(70)), 0);
  rig.vm.sync_objects_from_cpu();
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{2}));
}

TEST(MapVmObjectSync, RecordsListsAndHandleFieldsRoundTrip) {
  MapVmRig rig;
  const std::vector<uint16_t> handles = rig.spawn(4);  // 1 2 3 4
  rig.pool.remove(2);                                  // free list now starts 2, 5, 6 ...
  GameObject& one = rig.pool.at(1);
  one.world_x = -5;
  one.strategy = 0x0389AB;
  one.linked_object = 3;     // active: becomes a record pointer
  one.immune_object = 0;     // stays 0
  one.collision_object = 5;  // not active: written unchanged
  one.fire_object = 4;
  // Bit 7 of the path index selects the extended bytes, so 0x80 | 53 means extended[53], which
  // lands at 0x7E2035 in console RAM.
  rig.pool.write_path_byte(1, 0x80 | 53, 0x77);  // last extended byte
  const uint64_t generation = rig.pool.generation(3);

  rig.vm.sync_objects_to_cpu();
  const Wdc65816& bridge = rig.vm.bridge();
  EXPECT_EQ(bridge.read16(kAllst), pointer_of(1));
  EXPECT_EQ(chained(bridge, kAllst), (std::vector<uint16_t>{1, 3, 4}));
  EXPECT_EQ(bridge.read16(pointer_of(3) + 2), pointer_of(1)) << "previous link";
  EXPECT_EQ(bridge.read16(pointer_of(1) + 2), 0);
  EXPECT_EQ(chained(bridge, kAlfreelst), rig.pool.free_handles());
  // As a 16-bit word -5 is 0xFFFB. The 24-bit strategy below is split into its low word at offset
  // 22 and its bank byte at offset 24.
  EXPECT_EQ(bridge.read16(pointer_of(1) + 12), 0xFFFB);
  EXPECT_EQ(bridge.read16(pointer_of(1) + 22), 0x89AB);
  EXPECT_EQ(bridge.read8(pointer_of(1) + 24), 0x03);
  EXPECT_EQ(bridge.read16(pointer_of(1) + 6), pointer_of(3));
  EXPECT_EQ(bridge.read16(pointer_of(1) + 25), 0);
  EXPECT_EQ(bridge.read16(pointer_of(1) + 27), 5);
  EXPECT_EQ(bridge.read16(kXalblks + 19), pointer_of(4));
  EXPECT_EQ(bridge.read8(kXalblks + 53), 0x77);

  rig.vm.sync_objects_from_cpu();
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{1, 3, 4}));
  EXPECT_EQ(rig.pool.generation(3), generation) << "objects that stay active keep generations";
  const GameObject& back = rig.pool.at(1);
  EXPECT_EQ(back.world_x, -5);
  EXPECT_EQ(back.strategy, 0x0389ABu);
  EXPECT_EQ(back.linked_object, 3);
  EXPECT_EQ(back.immune_object, 0);
  // The number 5 is no pointer to an active record, so it comes back as it went out, whereas the
  // 0x03A8 in the linked field turns into handle 3 again.
  EXPECT_EQ(back.collision_object, 5);
  EXPECT_EQ(back.fire_object, 4);
  EXPECT_EQ(back.extended[53], 0x77);
}

// The cartridge's code changes the lists and a record; the pool follows in the cartridge's order.
TEST(MapVmObjectSync, RomCallsWorkOnTheCopiesAndHandThemBack) {
  testing::CartridgeKit kit;
  // Unlink object 1 (the head) by making object 2 the head, then mark object 2's record.
  bridge_test::place(kit, 0x018000,
                     "LDA #$70\nSTA $12AD\nLDA #$03\nSTA $12AE\n"  // ALLST = record 2 ($0370)
                     "LDA #$38\nSTA $12AF\nLDA #$03\nSTA $12B0\n"  // ALFREELST = record 1
                     "LDA #$A8\nSTA $0338\nLDA #$03\nSTA $0339\n"  // record 1 -> free record 3
                     "LDA #$00\nSTA $0372\nSTA $0373\n"            // record 2 has no previous
                     "LDA #$99\nSTA $0379\n"                       // record 2 AL_TYPE
                     "LDA #$8F\nSTA $1931\nLDA #$06\nSTA $7E4655\nRTL");
  MapVmRig rig(kit);
  rig.spawn(2);
  const uint64_t generation = rig.pool.generation(2);
  Wdc65816Registers registers = bridge_test::small_registers();
  rig.vm.call_native_routine(0x018000, registers, 1000, false);
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{2}));
  // The routine linked record 1 to record 3, the former head of the free list. Without that link
  // the records from 3 on would be in neither list, and the copy back refuses lists that do not
  // cover the pool.
  EXPECT_EQ(rig.pool.free_handles().front(), 1);
  EXPECT_EQ(rig.pool.at(2).type, 0x99);
  EXPECT_EQ(rig.pool.generation(2), generation);
  // The routine stored 0x8F and the level reads 0x0F, so the top bit is not part of the level.
  EXPECT_EQ(rig.vm.fade_level(), 0x0F) << "display fields are read back after every call";
  EXPECT_EQ(rig.vm.brightness(), 6);
}

// The copy back decodes only records that can differ from the pool: every change must still
// arrive, whoever made it. Objects 1-3 are active, object 1 names object 3; one call has already
// been through both copies before the routine under test (an object routine on object 2) runs.
struct ChangedRecord {
  const char* name;
  const char* code;
  // Runs when both copies have already been made once, so whatever the machine remembers of the
  // pool from the first call is out of date if this changes an object.
  std::function<void(ObjectPool&)> native;  // between the two calls
  std::function<void(const ObjectPool&)> check;
};

TEST(MapVmObjectSync, EveryChangedRecordComesBack) {
  const uint16_t record_3 = pointer_of(3);
  const ChangedRecord cases[] = {
      {.name = "the ROM writes a base byte",
       .code = "LDA #$99\nSTA $0379\nRTL",  // record 2 AL_TYPE
       .native = [](ObjectPool&) {},
       .check = [](const ObjectPool& pool) { EXPECT_EQ(pool.at(2).type, 0x99); }},
      {.name = "the ROM writes an extended byte",
       .code = "LDA #$05\nSTA $7E208D\nRTL",  // record 3 ALX_ANIMFRAME
       .native = [](ObjectPool&) {},
       .check =
           [](const ObjectPool& pool) {
             // The address $7E208D is 0x7E2000 + 2 * 56 + 29, byte 29 of record 3's extended part.
             // The field anim_frame repeats that byte, so both have to follow the write.
             EXPECT_EQ(pool.at(3).anim_frame, 5);
             EXPECT_EQ(pool.at(3).extended[29], 5);
           }},
      {.name = "the object routine writes its own record",
       .code = "LDA #$44\nSTA $0009,X\nRTL",
       .native = [](ObjectPool&) {},
       .check = [](const ObjectPool& pool) { EXPECT_EQ(pool.at(2).type, 0x44); }},
      {.name = "native code changes an object",
       .code = "RTL",
       .native = [](ObjectPool& pool) { pool.at(1).world_x = 1234; },
       .check = [](const ObjectPool& pool) { EXPECT_EQ(pool.at(1).world_x, 1234); }},
      {.name = "native code sets a copy field without its extended byte",
       .code = "RTL",
       .native = [](ObjectPool& pool) { pool.at(1).anim_frame = 9; },
       .check = [](const ObjectPool& pool) { EXPECT_EQ(pool.at(1).anim_frame, 0); }},
      {.name = "the ROM frees the object another names",
       .code = "LDA #$00\nSTA $0370\nSTA $0371\n"            // record 2 ends the list
               "LDA #$A8\nSTA $12AF\nLDA #$03\nSTA $12B0\n"  // record 3 heads the free list
               "LDA #$E0\nSTA $03A8\nLDA #$03\nSTA $03A9\nRTL",
       .native = [](ObjectPool&) {},
       .check =
           [record_3](const ObjectPool& pool) {
             EXPECT_EQ(pool.active_handles(), (std::vector<uint16_t>{1, 2}));
             // Not one byte of object 1's own record changed, yet its meaning did. The link still
             // holds 0x03A8, but record 3 is now on the free list, so the plain number stays in
             // place of the handle 3.
             EXPECT_EQ(pool.at(1).linked_object, record_3) << "a pointer to no active object";
           }},
  };
  for (const ChangedRecord& row : cases) {
    SCOPED_TRACE(row.name);
    testing::CartridgeKit kit;
    // The index registers have to be 16 bits wide, since X carries a record pointer such as
    // 0x0370.
    bridge_test::place(kit, 0x018000, row.code, testing::CpuMode::kWideIndex);
    bridge_test::place(kit, 0x018400, "RTL");
    MapVmRig rig(kit);
    rig.spawn(3);
    rig.pool.at(1).linked_object = 3;
    Wdc65816Registers registers = bridge_test::small_registers();
    rig.vm.call_native_routine(0x018400, registers, 1000, false);
    // The handle went out as 0x03A8 and came back as 3, so the second call starts from a link that
    // is known to be whole.
    ASSERT_EQ(rig.pool.at(1).linked_object, 3);
    // A change to anim_frame alone is lost: the copy in takes extended[29], which is still 0, and
    // the copy back sets the field from that byte.
    row.native(rig.pool);
    // Handle 2 arrives in X as 0x0370, so a store to $0009,X hits 0x0379, the type byte of the
    // routine's own record.
    rig.vm.call_native_object_routine(0x018000, 2, 0, 0x20, 1000);
    row.check(rig.pool);
  }
}

// An object nothing changed keeps its bytes between calls, but what its handle fields become in
// console RAM still depends on which objects are active at the next call.
TEST(MapVmObjectSync, AnUnchangedObjectNamesAnObjectThatBecameActive) {
  testing::CartridgeKit kit;
  bridge_test::place(kit, 0x018000, "RTL");
  MapVmRig rig(kit);
  rig.spawn(3);
  rig.pool.at(1).immune_object = 4;  // no active object: stays the number 4
  Wdc65816Registers registers = bridge_test::small_registers();
  rig.vm.call_native_routine(0x018000, registers, 1000, false);
  EXPECT_EQ(rig.vm.bridge().read16(pointer_of(1) + 25), 4);
  ASSERT_EQ(rig.pool.allocate_after(3), 4);
  rig.vm.call_native_routine(0x018000, registers, 1000, false);
  // Object 1 is the same as before, but its record must change from 4 to 0x03E0. Skipping objects
  // just because their own bytes are unchanged would leave the 4 there, and cartridge code would
  // take it for an address.
  EXPECT_EQ(rig.vm.bridge().read16(pointer_of(1) + 25), pointer_of(4));
  EXPECT_EQ(rig.pool.at(1).immune_object, 4);
}

TEST(MapVmObjectSync, ObjectRoutinesGetTheRecordPointer) {
  testing::CartridgeKit kit;
  // Wide index registers make each store write two bytes, so the words at $0200 and $0202 show the
  // whole pointer.
  bridge_test::place(kit, 0x018000, "STX $0200\nSTY $0202\nRTL", testing::CpuMode::kWideIndex);
  MapVmRig rig(kit);
  rig.spawn(3);
  rig.vm.call_native_object_routine(0x018000, 3, 0, 0x20, 1000);
  EXPECT_EQ(rig.vm.read_native_word(0x0200), pointer_of(3));
  EXPECT_EQ(rig.vm.read_native_word(0x0202), pointer_of(3));

  // A copy in would replace this marker with 0x0338, the record of the first active object.
  // Finding it afterwards shows that the handle is checked before anything is written.
  rig.vm.bridge().write16(kAllst, 0xBEEF);
  EXPECT_EQ(failure_of<std::invalid_argument>(
                [&] { rig.vm.call_native_object_routine(0x018000, 4, 0, 0x20, 1000); }),
            "native routine object handle must be active");
  EXPECT_EQ(rig.vm.read_native_word(kAllst), 0xBEEF) << "nothing was copied";
}

TEST(MapVmObjectSync, AFailedCallLeavesThePoolAsItWas) {
  testing::CartridgeKit kit;
  // The two stores take 3 bytes each, so the jump sits at $8006 and jumps to itself until the
  // limit of 50 ends the call. By then the head of the active list is 0, and copying that back
  // would empty the pool.
  bridge_test::place(kit, 0x018000, "STZ $12AD\nSTZ $12AE\nJMP $8006");
  MapVmRig rig(kit);
  rig.spawn(2);
  Wdc65816Registers registers = bridge_test::small_registers();
  EXPECT_THROW(rig.vm.call_native_routine(0x018000, registers, 50, false), Wdc65816ExecutionError);
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{1, 2}));
}

// The copies take the records in place where they lie in work RAM and skip writes of bytes
// already there; the bus must still end on the byte the copies over the bus would have left:
// the last extended byte of the last active record, with the pool full so that no free link is
// written after it.
TEST(MapVmObjectSync, TheBusEndsWhereTheCopiesOverTheBusLeftIt) {
  struct Where {
    const char* name;
    uint32_t xalblks;
  };
  const Where cases[] = {{"extended records in work RAM", kXalblks},
                         {"extended records in coprocessor RAM", 0x702000}};
  // Nothing answers at this address, so a read returns the byte that was last on the bus.
  constexpr uint32_t kOpenBus = 0x400123;
  for (const Where& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CartridgeKit kit;
    // Moves the extended records, so that the second case cannot take them in place in work RAM.
    kit.symbol("XALBLKS", c.xalblks);
    MapVmRig rig(kit);
    const std::vector<uint16_t> handles = rig.spawn(70);
    rig.pool.at(handles.back()).extended[53] = 0x5A;
    Wdc65816& bridge = rig.vm.bridge();
    for (int pass = 0; pass < 2; ++pass) {  // the second copy in finds every record in place
      // Puts a different byte on the bus before each copy, so that a 0x5A read afterwards can come
      // only from the copy and not from an earlier pass.
      bridge.write8(0x001000, 0x11);
      rig.vm.sync_objects_to_cpu();
      EXPECT_EQ(bridge.read8(kOpenBus), 0x5A) << "copy in, pass " << pass;
      bridge.write8(0x001000, 0x11);
      rig.vm.sync_objects_from_cpu();
      EXPECT_EQ(bridge.read8(kOpenBus), 0x5A) << "copy back, pass " << pass;
    }
    // The last active record is the seventieth, so its last extended byte lies 69 * 56 + 53 = 3917
    // bytes behind the start.
    EXPECT_EQ(bridge.read8(c.xalblks + 69 * kAlSize + 53), 0x5A);
    EXPECT_EQ(rig.pool.at(handles.back()).extended[53], 0x5A);
  }
}

struct BrokenList {
  const char* name;
  // Works on lists that a copy in has just written, with objects 1 and 2 active, so the named
  // damage is the only thing wrong with them.
  std::function<void(Wdc65816&)> damage;
  const char* message;
};

TEST(MapVmObjectSync, BrokenCartridgeListsAreRefused) {
  // The first four cases break the walk itself: record 2 leads back to record 1, or the head is
  // 0x0339, 0x0100 or 0x1288, none of which is the start of one of the 70 records. In the last
  // case the walk ends properly after record 1, but record 2 is then in neither list, which shows
  // only when both lists are counted against the pool.
  const BrokenList cases[] = {
      {"cycle", [](Wdc65816& b) { b.write16(pointer_of(2), pointer_of(1)); },
       "native 65C816 produced an invalid object list"},
      {"between records", [](Wdc65816& b) { b.write16(kAllst, pointer_of(1) + 1); },
       "native 65C816 produced an invalid object list"},
      {"below the records", [](Wdc65816& b) { b.write16(kAllst, 0x0100); },
       "native 65C816 produced an invalid object list"},
      {"past the last record", [](Wdc65816& b) { b.write16(kAllst, pointer_of(71)); },
       "native 65C816 produced an invalid object list"},
      {"dropped record", [](Wdc65816& b) { b.write16(pointer_of(1), 0); },
       "native active/free lists do not cover the object pool"},
  };
  for (const BrokenList& c : cases) {
    MapVmRig rig;
    rig.spawn(2);
    rig.pool.at(2).hp = 9;
    rig.vm.sync_objects_to_cpu();
    rig.vm.bridge().write8(pointer_of(2) + 42, 1);  // would change hp if it were read
    c.damage(rig.vm.bridge());
    EXPECT_EQ(failure_of<std::runtime_error>([&] { rig.vm.sync_objects_from_cpu(); }), c.message)
        << c.name;
    EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{1, 2})) << c.name;
    // The record holds 1 by now, so a 9 shows that the lists are judged before any record is
    // decoded into the pool.
    EXPECT_EQ(rig.pool.at(2).hp, 9) << c.name;
  }
}

TEST(MapVmObjectSync, TasksCopyBackOnlyWhenAsked) {
  testing::CartridgeKit kit;
  bridge_test::place(kit, 0x018000, "LDA #$42\nSTA $0341\nNOP\nRTL");
  bridge_test::place(kit, 0x018010, "LDA #$42\nSTA $0341\nRTS");
  MapVmRig rig(kit);
  rig.spawn(1);
  Wdc65816Registers registers = bridge_test::small_registers();
  // The load takes 2 bytes and the store 3, so the stop at 0x018005 falls on the NOP, when the
  // type byte at $0341 has already been written. The pool can then still hold 0 only because
  // nothing was copied back.
  const uint32_t stops[] = {0x018005};
  Wdc65816TaskResult result = rig.vm.begin_native_task(0x018000, registers, stops, 100, false);
  ASSERT_FALSE(result.finished);
  EXPECT_EQ(rig.pool.at(1).type, 0) << "a long task start copies nothing back";
  result = rig.vm.resume_native_task(registers, {}, 100, false, false);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(rig.pool.at(1).type, 0);
  // This routine ends in RTS and not RTL, as a near call needs. It stores the same byte as the
  // long task, so the difference in the pool comes from the way it was started.
  rig.vm.begin_native_near_task(0x018010, registers, {}, 100, false);
  EXPECT_EQ(rig.pool.at(1).type, 0x42) << "the near task copies back";
}

TEST(MapVmScriptSync, RegistersMirrorIntoTheInterpreterVariables) {
  MapVmRig rig;
  rig.spawn(2);
  rig.vm.start(0x03C123, 0);
  MapVmTestAccess::set_current_object(rig.vm, 2);
  MapVmTestAccess::set_background(rig.vm, 0x0456);
  std::vector<uint32_t>& returns = MapVmTestAccess::return_stack(rig.vm);
  // Sixteen return addresses, 0x02C004 to 0x02C040, are one more than console RAM takes. The
  // sixteenth is left out of the copy and is gone after the restore.
  for (uint32_t i = 0; i < 16; ++i) returns.push_back(0x02C000 + 4 * i + 4);
  auto& loops = MapVmTestAccess::loop_counters(rig.vm);
  // Five loops, again one too many and out of order. The four lowest addresses are written in
  // rising order, and 0x01A000 is dropped.
  for (const uint32_t key : {0x019000u, 0x018010u, 0x01A000u, 0x018000u, 0x018020u}) {
    loops[key] = static_cast<uint16_t>(key & 0xFF);
  }
  // The distance is subtracted from the wait, so -3 turns a wait of 0 into 3.
  rig.vm.advance_distance(-3);  // wait 3, no record due: the registers are written

  const MapVmSymbols& s = rig.vm.symbols();
  const Wdc65816& bridge = rig.vm.bridge();
  EXPECT_EQ(bridge.read16(s.mapcnt), 3);
  EXPECT_EQ(bridge.read16(s.mapptr), 0x4123) << "bit 15 is not kept";
  EXPECT_EQ(bridge.read8(s.mapbank), 0x03);
  EXPECT_EQ(bridge.read16(s.lastmapobj), pointer_of(2));
  // The stack pointer counts bytes, 15 entries of 3 each, while the next variable counts entries.
  EXPECT_EQ(bridge.read16(s.mapjsrptr), 45);
  EXPECT_EQ(bridge.read16(s.nummapjsr), 15);
  // What is stored is the return address less the 4 bytes of a call record: 0x02C004 becomes
  // 0x02C000, kept as the offset 0x4000 and the bank 0x02.
  EXPECT_EQ(bridge.read16(s.mapjsrstk), 0x4000) << "the call record, bit 15 clear";
  EXPECT_EQ(bridge.read8(s.mapjsrstk + 2), 0x02);
  EXPECT_EQ(bridge.read16(s.mapjsrstk + 42), 0x4038) << "the fifteenth entry";
  // This depth counts bytes as well: four loops of 2 bytes each.
  EXPECT_EQ(bridge.read16(s.nummaploops), 8);
  const uint16_t expected_offsets[] = {0x0000, 0x0010, 0x0020, 0x1000};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(bridge.read16(s.mapaddrs + 2 * k), expected_offsets[k]) << k;
    EXPECT_EQ(bridge.read16(s.maploops + 2 * k), expected_offsets[k] & 0xFF) << k;
  }
  EXPECT_EQ(bridge.read16(s.currentbg), 0x0456);
  EXPECT_EQ(rig.vm.ram_shadow().at(s.mapjsrstk + 44), 0x02) << "every write is shadowed";

  // Reading back reverses the packing but cannot bring back what was not stored: bit 15 is set
  // again in each address, and the loops lose the bank they were saved under.
  rig.vm.restore_map_state_from_native();
  EXPECT_EQ(rig.vm.map_pc(), 0x03C123u);
  EXPECT_EQ(rig.vm.wait(), 3);
  EXPECT_EQ(rig.vm.current_object(), 2);
  EXPECT_EQ(rig.vm.background(), 0x0456);
  ASSERT_EQ(rig.vm.return_stack().size(), 15u);
  EXPECT_EQ(rig.vm.return_stack().front(), 0x02C004u) << "read back plus 4";
  EXPECT_EQ(rig.vm.return_stack().back(), 0x02C03Cu);
  // The first loop record lies at offset 0 and reads as no loop; keys take the script's bank.
  EXPECT_EQ(rig.vm.loop_counters().size(), 3u);
  // The offset 0x0010 gets bit 15 and the script's bank 0x03, so the loop saved from 0x018010
  // comes back as 0x038010.
  EXPECT_EQ(rig.vm.loop_counters().at(0x038010), 0x10);
  EXPECT_EQ(rig.vm.loop_counters().at(0x039000), 0x00);
}

struct RestoreCase {
  const char* name;
  uint16_t jsr_depth;
  size_t returns;
  uint16_t loop_depth;
  size_t loops;
};

TEST(MapVmScriptSync, RestoreReadsOnlyCompleteEntries) {
  // Return entries take 3 bytes and loop entries 2, and a remainder is ignored: a depth of 4 gives
  // one return and a depth of 5 two loops. A depth of 200 is cut to the 15 and 4 entries there is
  // room for.
  const RestoreCase cases[] = {
      {"one entry", 4, 1, 0, 0},
      {"no entry", 2, 0, 1, 0},
      {"deeper than the stack", 200, 15, 200, 4},
      {"two loops", 0, 0, 5, 2},
  };
  for (const RestoreCase& c : cases) {
    MapVmRig rig;
    Wdc65816& bridge = rig.vm.bridge();
    const MapVmSymbols& s = rig.vm.symbols();
    for (uint32_t i = 0; i < 45; ++i) bridge.write8(s.mapjsrstk + i, 0x11);
    // The offsets must differ from each other and from 0, since equal ones would fall together
    // under one key and 0 reads as no loop.
    for (uint32_t i = 0; i < 8; i += 2) bridge.write16(s.mapaddrs + i, 0x0100 + i);
    bridge.write16(s.mapjsrptr, c.jsr_depth);
    bridge.write16(s.nummaploops, c.loop_depth);
    rig.vm.restore_map_state_from_native();
    EXPECT_EQ(rig.vm.return_stack().size(), c.returns) << c.name;
    EXPECT_EQ(rig.vm.loop_counters().size(), c.loops) << c.name;
  }
}

TEST(MapVmScriptSync, RestoreReadsTheBackgroundRequestAndTheCurrentObject) {
  MapVmRig rig;
  rig.spawn(1);
  Wdc65816& bridge = rig.vm.bridge();
  const MapVmSymbols& s = rig.vm.symbols();
  bridge.write8(s.bgflags, 0x04);
  bridge.write16(s.lastmapobj, pointer_of(1));
  rig.vm.restore_map_state_from_native();
  EXPECT_TRUE(rig.vm.background_request());
  EXPECT_EQ(rig.vm.current_object(), 1);
  bridge.write16(s.lastmapobj, pointer_of(2));  // no active object there
  // 0xFB has all bits set except the 0x04 used above, so that bit alone decides whether there is a
  // request.
  bridge.write8(s.bgflags, 0xFB);
  rig.vm.restore_map_state_from_native();
  EXPECT_EQ(rig.vm.current_object(), 0);
  EXPECT_FALSE(rig.vm.background_request());
}

TEST(MapVmScriptSync, RestoreFromAScriptBankBeyondTheImageChangesNothing) {
  MapVmRig rig;
  rig.vm.start(0x03C123, 0);
  Wdc65816& bridge = rig.vm.bridge();
  const MapVmSymbols& s = rig.vm.symbols();
  // The count and the background are given values unlike the live ones, so a restore that took
  // them over before failing on the bank would show in the checks below.
  bridge.write16(s.mapcnt, 77);
  bridge.write16(s.currentbg, 0x0999);
  bridge.write8(s.mapbank, 0x60);  // far beyond the test cartridge
  const uint32_t pc = rig.vm.map_pc();
  const int16_t wait = rig.vm.wait();
  const uint16_t background = rig.vm.background();
  EXPECT_THROW(rig.vm.restore_map_state_from_native(), std::out_of_range);
  EXPECT_EQ(rig.vm.map_pc(), pc);
  EXPECT_EQ(rig.vm.wait(), wait);
  EXPECT_EQ(rig.vm.background(), background);
}

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
