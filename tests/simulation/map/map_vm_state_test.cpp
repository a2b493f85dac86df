// The map machine's MAP1 section: round trips give identical bytes, and every refused state
// leaves the machine exactly as it was.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/crc32.h"
#include "state/container.h"
#include "tests/simulation/failure.h"
#include "tests/simulation/map/map_script_kit.h"

namespace zorvane::simulation::map_vm_test {
namespace {

using enum MapControl;
using test::failure_of;
using test::put_le;

// A script that leaves something in every container: a message, a skipped control, a
// background request, objects, and a loop whose body waits inside a subroutine.
Script busy_script() {
  Script s;
  s.control(kSendMessage).u8(9).control(kSkipped).u8(1);
  s.control(kRequestBackground).u16(0x0042).control(kDotsOne);
  const uint32_t body = s.here();
  // The subroutine lies behind the rest of the script, so its address is summed from the sizes of
  // the records in between: the call takes 4 bytes, the spawn 11, the wait 3, the loop 5 and the
  // end 1, which puts it 24 bytes past the body. A record added or resized below must change this
  // sum too, or the call lands inside another record.
  const uint32_t sub = body + 4 + 11 + 3 + 5 + 1;
  s.control(kCall).u24(sub);
  s.control(kSpawn).u16(0).u16(5).u16(6).u16(7).u8(1).u8(2);
  s.control(kWait).u16(1);
  // The loop record carries just the low 16 bits of its target, while the call above carries all
  // 24.
  s.control(kLoop).u16(body & 0xFFFF).u16(1);  // once more
  s.control(kEnd);
  return s.control(kScriptFlag1On).control(kWait).u16(1).control(kReturn);  // the subroutine
}

// Stops inside the subroutine on the loop's second pass.
struct BusyRig {
  BusyRig() : rig(script_kit(busy_script())) {
    rig.vm.start(kScript, 0);
    rig.vm.advance_distance(1);
    rig.vm.advance_distance(2);
    rig.vm.advance_distance(2);
    // A negative step makes the saved byte prove that it keeps its sign: -1 is stored as 0xFF and
    // has to load as -1.
    rig.vm.start_display_fade(-1);
    rig.vm.tick_video_phase();
  }
  MapVmRig rig;
};

TEST(MapVmState, SaveLoadSaveGivesIdenticalBytes) {
  BusyRig busy;
  MapVm& vm = busy.rig.vm;
  // These checks guard the test itself: if the script stopped somewhere else and left a container
  // empty, the round trip below would pass without having tried that container.
  ASSERT_EQ(vm.return_stack().size(), 1u);
  ASSERT_EQ(vm.loop_counters().size(), 1u);
  ASSERT_EQ(vm.sent_messages().size(), 1u);
  ASSERT_EQ(vm.skipped_controls().size(), 1u);
  ASSERT_TRUE(vm.background_request());
  const std::vector<uint8_t> saved = vm.save_state();

  // Into a machine over the same cartridge; its pool is restored from the pool's own record, as
  // the game simulation does.
  MapVmRig other(script_kit(busy_script()));
  other.pool.load_state(busy.rig.pool.save_state());
  other.vm.load_state(saved);
  EXPECT_EQ(other.vm.save_state(), saved);
  EXPECT_EQ(other.vm.map_pc(), vm.map_pc());
  EXPECT_EQ(other.vm.wait(), vm.wait());
  EXPECT_EQ(other.vm.return_stack(), vm.return_stack());
  EXPECT_EQ(other.vm.loop_counters(), vm.loop_counters());
  EXPECT_EQ(other.vm.ram_shadow(), vm.ram_shadow());
  EXPECT_EQ(other.vm.fade_step(), -1);
  EXPECT_EQ(other.vm.dots(), 1);
  EXPECT_EQ(other.vm.read_native_word(other.vm.symbols().currentbg), 0x0042)
      << "the bridge's RAM came along";

  // And into itself.
  vm.load_state(saved);
  EXPECT_EQ(vm.save_state(), saved);

  // The loaded script carries on as the original does.
  for (int i = 0; i < 4; ++i) {
    // Equal fields after a load do not yet show that the script can go on. Here the return
    // address, the loop count and the wait are put to use, as both machines take the same steps up
    // to the end of the script.
    other.vm.advance_distance(2);
    vm.advance_distance(2);
  }
  EXPECT_TRUE(other.vm.ended());
  EXPECT_EQ(other.vm.save_state(), vm.save_state());
}

// Reads literal offsets in the payload instead of loading it, because a save and a load that both
// moved a field would still agree with each other.
TEST(MapVmState, FixedFieldsComeFirst) {
  BusyRig busy;
  const MapVm& vm = busy.rig.vm;
  const std::vector<uint8_t> saved = vm.save_state();
  const std::span<const uint8_t> payload =
      state::unpack(saved, state::kMapSection, assets::crc32(busy.rig.rom.bytes()));
  // Builds a little-endian number from its lowest byte up: the bytes 42 00 give 0x0042.
  const auto le = [&](size_t offset, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint32_t{payload[offset + i]} << (8 * i);
    return value;
  };
  EXPECT_EQ(le(2, 2), vm.current_object());
  EXPECT_EQ(le(4, 4), vm.map_pc());
  // The wait is signed. Without the cast a negative wait would widen to 32 bits, with 0xFFFF in
  // its upper half, and could not equal the two bytes read here.
  EXPECT_EQ(le(8, 2), static_cast<uint16_t>(vm.wait()));
  EXPECT_EQ(le(15, 2), 0x0042u);
  EXPECT_EQ(le(19, 1), 1u) << "dots";
  EXPECT_EQ(le(20, 1), 0xFFu) << "fade step";
  EXPECT_EQ(le(22, 1), vm.brightness());
  EXPECT_EQ(le(27, 1), 1u) << "background request";
  EXPECT_EQ(le(28, 4), 1u) << "one message";
  EXPECT_EQ(le(32, 1), 9u);
}

// A hash map may list equal contents in an order that depends on how they were inserted. Both the
// shadowed bytes and the loops are therefore filled in opposite orders, and the saves must still
// match byte for byte.
TEST(MapVmState, MapsSaveInKeyOrderWhateverTheirHistory) {
  MapVmRig first(script_kit(Script().control(kEnd)));
  MapVmRig second(script_kit(Script().control(kEnd)));
  first.vm.write_native_byte(0x0100, 1);
  first.vm.write_native_byte(0x0200, 1);
  second.vm.write_native_byte(0x0200, 1);
  second.vm.write_native_byte(0x0100, 1);
  MapVmTestAccess::loop_counters(first.vm) = {{0x018200, 1}, {0x018300, 2}};
  MapVmTestAccess::loop_counters(second.vm) = {{0x018300, 2}, {0x018200, 1}};
  EXPECT_EQ(first.vm.save_state(), second.vm.save_state());
}

// A small known state whose variable part sits at fixed offsets: no messages, one return
// address, one loop, one shadowed byte, no override, no skipped controls, then the bridge.
struct KnownState {
  KnownState() : rig(script_kit(Script().control(kEnd))) {
    MapVmTestAccess::return_stack(rig.vm) = {0x018204};
    MapVmTestAccess::loop_counters(rig.vm) = {{0x018200, 3}};
    rig.vm.write_native_byte(0x0100, 7);
    saved = rig.vm.save_state();
    const std::span<const uint8_t> body =
        state::unpack(saved, state::kMapSection, assets::crc32(rig.rom.bytes()));
    payload.assign(body.begin(), body.end());
  }
  // Wraps a changed payload with the right section and this cartridge's checksum, so that the
  // outer container is accepted and the load has to judge the payload itself.
  std::vector<uint8_t> repack(const std::vector<uint8_t>& changed) const {
    return state::pack(state::kMapSection, assets::crc32(rig.rom.bytes()), changed);
  }
  static constexpr size_t kPlayer = 0;
  static constexpr size_t kCurrent = 2;
  static constexpr size_t kMapPc = 4;
  static constexpr size_t kBrightness = 22;
  // The variable part starts at 28 with a 4-byte message count of 0. The return count at 32 puts
  // the address at 36; the loop count at 40 puts the key at 44 and its 2-byte counter at 48; the
  // shadow count at 50 puts the key at 54 and its byte at 58. Then come the override's presence
  // byte at 59, the skipped count at 60 and the bridge length at 64. Storing anything more in the
  // constructor shifts what lies behind it.
  static constexpr size_t kReturn = 36;
  static constexpr size_t kLoopKey = 44;
  static constexpr size_t kShadowKey = 54;
  static constexpr size_t kOverride = 59;
  static constexpr size_t kBridgeLength = 64;

  MapVmRig rig;
  std::vector<uint8_t> saved;
  std::vector<uint8_t> payload;
};

struct PayloadCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> change;
  const char* message;  // nullptr: the load succeeds
};

TEST(MapVmState, EveryRuleRefusesAndChangesNothing) {
  using K = KnownState;
  // Limits are tried from both sides: brightness 15 loads and 16 does not, and with a pool of 70
  // the player handle 70 loads and 71 does not. The last case flips a bit in the first byte after
  // the 4-byte bridge length, which is where the nested section begins.
  const PayloadCase cases[] = {
      {"the known state", [](std::vector<uint8_t>&) {}, nullptr},
      {"one byte after the bridge", [](std::vector<uint8_t>& p) { p.push_back(0); },
       "save state has trailing fields"},
      {"cut inside the fixed fields", [](std::vector<uint8_t>& p) { p.resize(20); },
       "truncated save state"},
      {"brightness 15", [](std::vector<uint8_t>& p) { p[K::kBrightness] = 15; }, nullptr},
      {"brightness 16", [](std::vector<uint8_t>& p) { p[K::kBrightness] = 16; },
       "invalid saved map state"},
      {"player at the capacity", [](std::vector<uint8_t>& p) { put_le(p, K::kPlayer, 70, 2); },
       nullptr},
      {"player past the capacity", [](std::vector<uint8_t>& p) { put_le(p, K::kPlayer, 71, 2); },
       "invalid saved map state"},
      {"current object past the capacity",
       [](std::vector<uint8_t>& p) { put_le(p, K::kCurrent, 71, 2); }, "invalid saved map state"},
      {"map pc past 24 bits", [](std::vector<uint8_t>& p) { put_le(p, K::kMapPc, 0x1000000, 4); },
       "invalid saved map state"},
      {"a return address past 24 bits",
       [](std::vector<uint8_t>& p) { put_le(p, K::kReturn, 0x1000000, 4); },
       "invalid saved map return address"},
      {"a loop address past 24 bits",
       [](std::vector<uint8_t>& p) { put_le(p, K::kLoopKey, 0x1000000, 4); },
       "invalid saved map loop address"},
      {"a shadow address past 24 bits",
       [](std::vector<uint8_t>& p) { put_le(p, K::kShadowKey, 0x1000000, 4); },
       "invalid saved native memory address"},
      {"an override presence byte of 2", [](std::vector<uint8_t>& p) { p[K::kOverride] = 2; },
       "invalid save-state boolean"},
      {"a bridge section of another format",
       [](std::vector<uint8_t>& p) { p[K::kBridgeLength + 4] ^= 0x01; },
       "save state belongs to another format or cartridge"},
  };
  for (const PayloadCase& c : cases) {
    // Each case gets a machine of its own, so a load that succeeds cannot change the starting
    // point of the next case.
    KnownState known;
    std::vector<uint8_t> changed = known.payload;
    c.change(changed);
    const std::vector<uint8_t> input = known.repack(changed);
    if (c.message == nullptr) {
      EXPECT_NO_THROW(known.rig.vm.load_state(input)) << c.name;
      continue;
    }
    known.rig.vm.write_native_byte(0x0300, 0x11);  // live state that differs from the saved one
    // Without the extra byte the live state would equal the known one, and a load that applied
    // part of its input before refusing could pass unnoticed.
    const std::vector<uint8_t> before = known.rig.vm.save_state();
    EXPECT_EQ(failure_of<std::runtime_error>([&] { known.rig.vm.load_state(input); }), c.message)
        << c.name;
    EXPECT_EQ(known.rig.vm.save_state(), before) << c.name;
  }
}

TEST(MapVmState, ContainerOfAnotherCartridgeIsRefused) {
  KnownState known;
  testing::CartridgeKit kit = script_kit(Script().control(kEnd));
  // One different byte gives the image another CRC-32, the value the container ties a state to.
  // Both cartridges hold the same script, so the script cannot be the reason for the refusal.
  kit.byte(0x038000, 0x5A);
  MapVmRig other(kit);
  const std::vector<uint8_t> before = other.vm.save_state();
  EXPECT_EQ(failure_of<std::runtime_error>([&] { other.vm.load_state(known.saved); }),
            "save state belongs to another format or cartridge");
  EXPECT_EQ(other.vm.save_state(), before);
}

TEST(MapVmState, LoadedConditionOverrideAnswersRomConditions) {
  // The condition routine would run away into unmapped ROM; the override answers instead.
  for (const bool answer : {false, true}) {
    MapVmRig rig(script_kit(condition_script(0x3F8000)));
    const std::vector<uint8_t> saved = rig.vm.save_state();
    const std::span<const uint8_t> body =
        state::unpack(saved, state::kMapSection, assets::crc32(rig.rom.bytes()));
    std::vector<uint8_t> payload(body.begin(), body.end());
    // The four 4-byte counts from offset 28 on are all 0 here, so the presence byte sits at 28 +
    // 16 = 44 and not at 59 as in KnownState.
    constexpr size_t kOverride = 44;  // behind four empty containers
    ASSERT_EQ(payload.at(kOverride), 0);
    payload[kOverride] = 1;
    // A presence byte of 1 is followed by the value, which an absent override does not store. The
    // byte is therefore inserted and not overwritten, and the fields behind it move up by one.
    payload.insert(payload.begin() + kOverride + 1, answer ? 1 : 0);
    rig.vm.load_state(state::pack(state::kMapSection, assets::crc32(rig.rom.bytes()), payload));
    ASSERT_EQ(rig.vm.condition_override(), std::optional<bool>(answer));
    rig.vm.start(kScript, 0);
    rig.vm.advance_distance(1);
    EXPECT_EQ(rig.vm.script_flag1(), answer);
    EXPECT_EQ(rig.vm.wait(), answer ? -1 : 1) << "the end keeps the remainder";
  }
}

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
