/*
 * Checks the map machine apart from its individual script records: how it is built from symbols
 * and a pool, how distance turns into due records, and how it shares memory and objects with the
 * console. Construction tests feed chosen symbols and read back the bound addresses or the error
 * text. Script tests start at a ROM address and then advance, following the wait, the script
 * position and the RAM variables that mirror them. Memory tests rely on the machine keeping a
 * shadow of its own writes, which bridge writes bypass. Handles count from 1, and 0 stands for no
 * object.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "simulation/objects/object_memory_layout.h"
#include "tests/simulation/failure.h"
#include "tests/simulation/map/map_vm_rig.h"

namespace zorvane::simulation::map_vm_test {
namespace {

using test::failure_of;

// The first two numbers become the symbols AL_SIZE and NUMBER_AL, and the capacity goes to the
// pool, so the image and the host can be made to disagree.
struct ConstructionFailure {
  const char* name;
  uint32_t al_size;
  uint32_t number_al;
  size_t capacity;
  const char* message;
};

TEST(MapVmConstruction, RefusesRecordsThePoolCannotHold) {
  // Each row breaks one rule. The size rows keep 70 records for 70 slots, and the count rows use
  // the accepted sizes 56 and 57, so the message can only come from the rule under test.
  const ConstructionFailure cases[] = {
      {"record size 58", 58, 70, 70, "unsupported native object record size"},
      {"record size 55", 55, 70, 70, "unsupported native object record size"},
      {"more records than slots", 56, 80, 70,
       "native object count 80 does not match host object pool capacity 70"},
      {"fewer records than slots", 57, 70, 80,
       "native object count 70 does not match host object pool capacity 80"},
  };
  for (const ConstructionFailure& c : cases) {
    testing::CartridgeKit kit;
    kit.symbol("AL_SIZE", c.al_size).symbol("NUMBER_AL", c.number_al);
    const assets::RomImage rom = kit.rom();
    const assets::SymbolMap symbols = kit.symbols();
    ObjectPool pool(c.capacity, ObjectMemoryLayout::Retail);
    // Passing table addresses of 0 spares the database its symbol lookup, which would otherwise
    // fail first because the kit names no tables.
    EXPECT_EQ(
        failure_of<std::runtime_error>([&] { MapVm(rom, MapDatabase(rom, 0, 0), pool, &symbols); }),
        c.message)
        << c.name;
  }
}

// The last rig argument leaves out the symbol map. RAM variables then fall back to fixed
// addresses, but the scroll override switch and the message routines have no fallback and stay 0,
// meaning absent.
TEST(MapVmConstruction, WithoutSymbolsEveryValueIsItsDefault) {
  MapVmRig rig(testing::CartridgeKit(), 70, ObjectMemoryLayout::Retail, false);
  const MapVmSymbols& s = rig.vm.symbols();
  EXPECT_EQ(s.alblks, 0x0338);
  EXPECT_EQ(s.al_size, 56);
  EXPECT_EQ(s.number_al, 70);
  EXPECT_EQ(s.extended_length, 54);
  EXPECT_EQ(s.xalblks, 0x7E2000u);
  EXPECT_EQ(s.xinidisp1, 0x7E4655u);
  EXPECT_EQ(s.mapbank, 0x1AF7u);
  EXPECT_EQ(s.bg2vofsoverride, 0u);
  for (const uint32_t routine : rig.vm.message_routines()) EXPECT_EQ(routine, 0u);
  EXPECT_EQ(rig.vm.brightness(), 15);
  EXPECT_TRUE(rig.vm.display_on());
  EXPECT_FALSE(rig.vm.ended());
  EXPECT_FALSE(rig.vm.condition_override().has_value());
  EXPECT_TRUE(rig.vm.ram_shadow().empty()) << "construction writes nothing itself";
}

// The first entry for a name wins, whether it lies in work RAM or low RAM, so FADE becomes
// 0x7E1234 and not 0x001999. Names the kit does not give, such as FADEDIR, keep their defaults.
TEST(MapVmConstruction, BindsTheFirstAddressOfAnyKind) {
  testing::CartridgeKit kit;
  kit.symbol("FADE", 0x7E1234).symbol("FADE", 0x001999).symbol("MAPCNT", 0x0200);
  MapVmRig rig(kit);
  EXPECT_EQ(rig.vm.symbols().fade, 0x7E1234u);
  EXPECT_EQ(rig.vm.symbols().mapcnt, 0x0200u);
  EXPECT_EQ(rig.vm.symbols().fadedir, 0x1930u);
}

// Unlike variables, routines skip RAM addresses and take the first one in ROM, here the third
// entry for SEND_MESSAGE_L. A name with nothing but RAM addresses leaves its slot at 0.
TEST(MapVmConstruction, MessageRoutinesComeFromRomSpaceOnly) {
  testing::CartridgeKit kit;
  kit.symbol("SEND_MESSAGE_L", 0x001000)   // RAM: passed over
      .symbol("SEND_MESSAGE_L", 0x7E8000)  // work RAM bank: passed over
      .symbol("SEND_MESSAGE_L", 0x038123)
      .symbol("SEND_MESSAGEX2_L", 0x028000)
      .symbol("SEND_MESSAGE2_L", 0x7F9000);
  MapVmRig rig(kit);
  EXPECT_EQ(rig.vm.message_routines()[0], 0x038123u);
  EXPECT_EQ(rig.vm.message_routines()[1], 0u);
  EXPECT_EQ(rig.vm.message_routines()[2], 0u);
  EXPECT_EQ(rig.vm.message_routines()[3], 0x028000u);
}

// The game simulation picks the pool's layout from AL_WEAPONNUM and ALX_FRAME, the machine from
// AL_SIZE; with each image's own symbols both must name the same records.
TEST(MapVmConstruction, RecordLayoutAgreesWithThePool) {
  struct Image {
    ObjectMemoryLayout layout;
    uint32_t al_size;
    bool enhanced_symbols;
    uint16_t extended_length;
  };
  // Both layouts go through the same steps, so a change to the size rules on one side alone shows
  // up as a mismatch between pool and machine.
  for (const Image& image : {Image{ObjectMemoryLayout::Retail, 56, false, 54},
                             Image{ObjectMemoryLayout::Enhanced, 57, true, 56}}) {
    testing::CartridgeKit kit;
    kit.symbol("AL_SIZE", image.al_size);
    if (image.enhanced_symbols) kit.symbol("AL_WEAPONNUM", 53).symbol("ALX_FRAME", 0x7E2000);
    const assets::SymbolMap symbols = kit.symbols();
    const ObjectMemoryLayout pool_layout = choose_object_memory_layout(symbols);
    ASSERT_EQ(pool_layout, image.layout);
    MapVmRig rig(kit, 70, pool_layout);
    EXPECT_EQ(rig.vm.symbols().al_size, base_record_size(pool_layout));
    EXPECT_EQ(rig.vm.symbols().extended_length, extended_record_size(pool_layout));
    EXPECT_EQ(rig.vm.symbols().extended_length, image.extended_length);
    // And a whole copy round trip works with that layout.
    const uint16_t handle = rig.spawn(1).front();
    // Bit 7 of a path offset selects the extended record. The byte written is its last one: offset
    // 0xB5 for a length of 54, 0xB7 for 56. A copy that stopped short in either direction would
    // lose it.
    rig.pool.write_path_byte(handle, static_cast<uint8_t>(0x80 | (image.extended_length - 1)),
                             0x5A);
    rig.vm.sync_objects_to_cpu();
    rig.vm.sync_objects_from_cpu();
    EXPECT_EQ(rig.pool.at(handle).extended[image.extended_length - 1], 0x5A);
  }
}

// Shapes are 16-bit words, so index 2 is the third word. Strategies take four bytes, so index 2
// starts at offset 8: a low-byte-first address, 56 34 12 for 0x123456, and then the default shape
// index.
TEST(MapDatabase, ReadsShapesAndStrategies) {
  testing::CartridgeKit kit;
  kit.words(kShapes, {0x1111, 0x8234, 0xBEEF})
      .bytes(kStrategies + 8, {0x56, 0x34, 0x12, 0x07})
      .symbol("SHAPES", 0x001000)  // RAM first: the ROM address wins
      .symbol("SHAPES", kShapes)
      .symbol("ISTRATS", kStrategies);
  const assets::RomImage rom = kit.rom();
  const MapDatabase database(rom, kit.symbols());
  EXPECT_EQ(database.shapes(), kShapes);
  EXPECT_EQ(database.shape(2), 0xBEEF);
  const StrategyEntry entry = database.strategy(2);
  EXPECT_EQ(entry.address, 0x123456u);
  EXPECT_EQ(entry.shape_index, 7);
}

// A SHAPES symbol that points into work RAM counts as missing, since tables are taken from ROM
// only. ISTRATS is valid in the first case, so the error can only be about SHAPES.
TEST(MapDatabase, MissingTablesAreNamed) {
  testing::CartridgeKit kit;
  kit.symbol("ISTRATS", kStrategies).symbol("SHAPES", 0x7E9000);
  const assets::RomImage rom = kit.rom();
  EXPECT_EQ(failure_of<std::runtime_error>([&] { MapDatabase(rom, kit.symbols()); }),
            "missing ROM symbol: SHAPES");
  testing::CartridgeKit only_shapes;
  only_shapes.symbol("SHAPES", kShapes);
  EXPECT_EQ(failure_of<std::runtime_error>([&] { MapDatabase(rom, only_shapes.symbols()); }),
            "missing ROM symbol: ISTRATS");
}

// Starting takes the player's current height as the base for later distances, so the script does
// not see the distance already covered. The variable holds -300 as 0xFED4. The script pointer is
// mirrored without bit 15, so 0x8400 is stored as 0x0400 with bank 1 beside it.
TEST(MapVmScript, StartTakesThePlayersHeight) {
  MapVmRig rig;
  const uint16_t player = rig.spawn(1).front();
  rig.pool.at(player).world_z = -300;
  rig.vm.start(0x018400, player);
  EXPECT_EQ(rig.vm.player(), player);
  EXPECT_EQ(rig.vm.map_pc(), 0x018400u);
  EXPECT_EQ(rig.vm.last_player_z(), -300);
  EXPECT_EQ(rig.vm.player_world_z(), -300);
  EXPECT_EQ(rig.vm.read_native_word(rig.vm.symbols().lastplayz), 0xFED4);
  EXPECT_EQ(rig.vm.read_native_word(rig.vm.symbols().mapptr), 0x0400);
  EXPECT_EQ(rig.vm.read_native_byte(rig.vm.symbols().mapbank), 0x01);

  rig.vm.start(0x028000, 0);
  EXPECT_EQ(rig.vm.last_player_z(), 0) << "relative heights count from 0 without a player";
  EXPECT_EQ(rig.vm.player_world_z(), 0);
}

// The handle is checked before anything is stored, so a refused start keeps the old script
// position, player and RAM. Handle 9 was never spawned and 71 lies past the last record, while 0
// is accepted as no player.
TEST(MapVmScript, InactivePlayerIsRefusedAndNothingChanges) {
  MapVmRig rig;
  const uint16_t player = rig.spawn(1).front();
  rig.vm.start(0x018400, player);
  const auto shadow = rig.vm.ram_shadow();
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { rig.vm.start(0x028000, 9); }),
            "map player handle must be active");
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { rig.vm.set_player(71); }),
            "map player handle must be active");
  EXPECT_EQ(rig.vm.map_pc(), 0x018400u);
  EXPECT_EQ(rig.vm.player(), player);
  EXPECT_EQ(rig.vm.ram_shadow(), shadow);
  rig.vm.set_player(0);
  EXPECT_EQ(rig.vm.player(), 0);
}

TEST(MapVmScript, AdvanceWithoutDueRecordsOnlyMirrorsTheRegisters) {
  MapVmRig rig;
  rig.vm.start(0x018400, 0);
  // A value the machine never wrote is planted in the variable, so reading 0 after the advance
  // proves that it was mirrored again although no record ran.
  rig.vm.bridge().write16(rig.vm.symbols().mapcnt, 0xAAAA);
  rig.vm.advance_distance(0);
  EXPECT_EQ(rig.vm.wait(), 0) << "0 is not negative: no record runs";
  EXPECT_EQ(rig.vm.read_native_word(rig.vm.symbols().mapcnt), 0);

  rig.vm.advance_distance(-7);  // a negative distance adds to the wait
  EXPECT_EQ(rig.vm.wait(), 7);
  // The distance is the new height less the last one, 5 - 0, which takes the wait from 7 to 2.
  rig.vm.advance_to_player_z(5);
  EXPECT_EQ(rig.vm.wait(), 2);
  EXPECT_EQ(rig.vm.last_player_z(), 5);
  EXPECT_EQ(rig.vm.read_native_word(rig.vm.symbols().lastplayz), 5);
  // 2 + 32765 is 32767, the largest wait a signed 16-bit value can hold. The wrapped distance of
  // 32763 below then leaves 4.
  rig.vm.advance_distance(-32765);
  EXPECT_EQ(rig.vm.wait(), 32767);
  // -32768 - 5 wraps to +32763, as the cartridge's subtraction does.
  rig.vm.advance_to_player_z(-32768);
  EXPECT_EQ(rig.vm.wait(), 4);
}

// The advance runs the records exactly when the wait turns negative.
TEST(MapVmScript, AdvancePastTheWaitRunsTheDueRecords) {
  testing::CartridgeKit kit;
  kit.bytes(0x018400, {18, 7, 0});  // wait 7
  MapVmRig rig(kit);
  rig.vm.start(0x018400, 0);
  rig.vm.advance_distance(0);
  EXPECT_EQ(rig.vm.map_pc(), 0x018400u);
  // The wait goes from 0 to -1 and the record becomes due. It sets the wait to its own 7 rather
  // than adding to -1, and the position moves past its three bytes.
  rig.vm.advance_distance(1);
  EXPECT_EQ(rig.vm.wait(), 7);
  EXPECT_EQ(rig.vm.map_pc(), 0x018403u);
}

TEST(MapVmScript, AnEndedScriptIgnoresAdvances) {
  testing::CartridgeKit kit;
  kit.byte(0x018400, 2);  // the end control
  MapVmRig rig(kit);
  rig.vm.start(0x018400, 0);
  // The script already stands on the end control, so it counts as ended here although no advance
  // has run a record.
  rig.vm.restore_map_state_from_native();
  ASSERT_TRUE(rig.vm.ended());
  const auto shadow = rig.vm.ram_shadow();
  rig.vm.advance_distance(100);
  EXPECT_EQ(rig.vm.wait(), 0);
  rig.vm.advance_to_player_z(40);
  EXPECT_EQ(rig.vm.last_player_z(), 40) << "the height is taken even after the end";
  EXPECT_EQ(rig.vm.wait(), 0);
  EXPECT_EQ(rig.vm.ram_shadow(), shadow) << "nothing is written";
}

// A word is written as two bytes at consecutive 24-bit addresses, so one at the end of bank 7E
// spills its high byte into 7F. The shadow is kept byte by byte and holds the latest value for
// each address.
TEST(MapVmMemory, ShadowedWritesReachTheConsole) {
  MapVmRig rig;
  rig.vm.write_native_word(0x7EFFFF, 0xA55A);
  EXPECT_EQ(rig.vm.read_native_byte(0x7EFFFF), 0x5A);
  EXPECT_EQ(rig.vm.read_native_byte(0x7F0000), 0xA5) << "no bank wrap";
  EXPECT_EQ(rig.vm.ram_shadow().at(0x7F0000), 0xA5);
  rig.vm.write_native_byte(0x7EFFFF, 0x11);
  EXPECT_EQ(rig.vm.ram_shadow().at(0x7EFFFF), 0x11) << "the last byte written";
  EXPECT_EQ(rig.vm.read_native_word(0x7EFFFF), 0xA511);

  rig.vm.bridge().write8(rig.vm.symbols().dotsflag, 0xFF);
  // The mode is a signed byte read from console memory, so a value written through the bridge is
  // seen at once: 0xFF gives -1.
  EXPECT_EQ(rig.vm.dots_mode(), -1);
  EXPECT_EQ(rig.vm.ram_shadow().count(rig.vm.symbols().dotsflag), 0u)
      << "bridge writes are not shadowed";
}

// A record's handle is (pointer - ALBLKS) / record size + 1, so 0x0338 + 2 * 56 is handle 3. The
// native form accepts every exact record start within the table and gives 0 otherwise. The object
// form also needs the object to be active, and hands back the pointer itself when it is not.
TEST(MapVmMemory, HandlesAndRecordPointers) {
  MapVmRig rig;
  rig.spawn(3);
  struct Case {
    uint16_t pointer;
    uint16_t native;
    uint16_t object;
  };
  const Case cases[] = {
      {0x0338, 1, 1},                           // first record
      {0x0338 + 2 * 56, 3, 3},                  // active
      {0x0338 + 4 * 56, 5, 0x0338 + 4 * 56},    // a record, but not active
      {0x0339, 0, 0x0339},                      // between records
      {0x0300, 0, 0x0300},                      // below ALBLKS
      {0x0338 + 70 * 56, 0, 0x0338 + 70 * 56},  // past NUMBER_AL
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig.vm.native_object_handle(c.pointer), c.native) << c.pointer;
    EXPECT_EQ(rig.vm.object_handle(c.pointer), c.object) << c.pointer;
  }
  EXPECT_EQ(rig.vm.original_object_pointer(0), 0);
  // The reverse direction counts from handle 1, so handle 2 lies one record of 56 bytes past
  // ALBLKS.
  EXPECT_EQ(rig.vm.original_object_pointer(2), 0x0338 + 56);
  EXPECT_EQ(rig.vm.original_object_pointer(5), 5) << "inactive handles pass through";

  // Offset 12 is the low byte of world_x. The write goes straight to the pool object, with no sync
  // in between.
  rig.vm.write_native_object_byte(2, 12, 0x44);
  EXPECT_EQ(rig.pool.at(2).world_x, 0x44);
  EXPECT_EQ(rig.vm.read_native_object_byte(2, 12), 0x44);
}

// The new object takes free handle 3 but is linked in second place, which gives the order 1, 3, 2.
// Code that walks the active list must not expect ascending handles.
TEST(MapVmMemory, MapObjectsGoBehindTheFirstActiveObject) {
  MapVmRig rig(testing::CartridgeKit(), 70);
  rig.spawn(2);
  const uint16_t made = rig.vm.allocate_map_object();
  EXPECT_EQ(made, 3);
  EXPECT_EQ(rig.vm.current_object(), 3);
  EXPECT_EQ(rig.pool.at(made).type, 8);
  EXPECT_EQ(rig.pool.active_handles(), (std::vector<uint16_t>{1, 3, 2}));
  // 3 + 67 fills all 70 slots. The failed allocation also resets the current object to 0, so later
  // records cannot act on the previous one by mistake.
  rig.spawn(67);
  EXPECT_EQ(rig.vm.allocate_map_object(), 0) << "pool full";
  EXPECT_EQ(rig.vm.current_object(), 0);
}

// The plain read returns the three bytes as stored, low byte first. The map read also sets bit 15,
// turning 0x1234 into 0x9234, because stored script pointers lack the bit that places them in the
// ROM half of a bank.
TEST(MapVmMemory, MapPointersFromRom) {
  testing::CartridgeKit kit;
  kit.bytes(0x018010, {0x34, 0x12, 0x03});
  MapVmRig rig(kit);
  EXPECT_EQ(rig.vm.read_pointer24(0x018010), 0x031234u);
  EXPECT_EQ(rig.vm.read_map_pointer(0x018010), 0x039234u);
}

TEST(MapVmLifecycle, MovingCarriesTheConsoleAlong) {
  MapVmRig rig;
  rig.vm.write_native_byte(0x7E0100, 0x42);
  // Both the console memory and the shadow must come along with the move. From here on the test
  // uses only the new machine, not the one left in the rig.
  MapVm moved(std::move(rig.vm));
  EXPECT_EQ(moved.read_native_byte(0x7E0100), 0x42);
  EXPECT_EQ(moved.ram_shadow().at(0x7E0100), 0x42);
  ObjectPool other(70, ObjectMemoryLayout::Retail);
  // The machine refers to the pool it is given instead of copying it, which the address comparison
  // shows, so that pool must stay alive for as long as the machine uses it.
  moved.set_pool(other);
  EXPECT_EQ(&moved.pool(), &other);
}

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
