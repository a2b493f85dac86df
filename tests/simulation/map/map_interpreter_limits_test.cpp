// The map interpreter's failures: unknown controls, the per-update operation limit, extended
// offsets past the record, inline code without its end, and damaged script bytes.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "tests/simulation/failure.h"
#include "tests/simulation/map/map_script_kit.h"

namespace zorvane::simulation::map_vm_test {
namespace {

using enum MapControl;
using test::failure_of;

struct FailureCase {
  const char* name;
  Script script;
  const char* message;
  uint32_t failing_pc;  // map_pc after the failure
};

TEST(MapInterpreterLimits, FailuresLeaveMapPcAtTheFailingRecord) {
  Script spawned;
  spawned.control(kSpawn).u16(0).u16(0).u16(0).u16(0).u8(0).u8(0);
  const FailureCase cases[] = {
      {"code 114", Script().control(kScriptFlag1On).u8(114), "unsupported map control 114",
       kScript + 1},
      {"code 3", Script().u8(3), "unsupported map control 3", kScript},
      {"code 148", Script().u8(148), "unsupported map control 148", kScript},
      {"code 255", Script().u8(255), "unsupported map control 255", kScript},
      {"a jump to itself", Script().control(kJump).u24(kScript),
       "map bytecode exceeded the per-update operation limit", kScript},
      {"a loop of no-ops", Script().control(kNoEffect6).control(kJump).u24(kScript),
       "map bytecode exceeded the per-update operation limit", kScript},
      {"an extended offset of 56", Script(spawned).control(kSetPathByte).u16(0xFD00).u8(1),
       "map ALX offset is outside alx_size", kScript + 11},
      {"an extended word past the record", Script(spawned).control(kSetPathWord).u16(0x0000).u16(1),
       "map ALX offset is outside alx_size", kScript + 11},
  };
  for (const FailureCase& c : cases) {
    MapVmRig rig(script_kit(c.script));
    rig.vm.start(kScript, 0);
    EXPECT_EQ(failure_of<std::runtime_error>([&] { rig.vm.advance_distance(1); }), c.message)
        << c.name;
    EXPECT_EQ(rig.vm.map_pc(), c.failing_pc) << c.name;
  }
}

TEST(MapInterpreterLimits, ExtendedOffsetsStopAtTheRecordEnd) {
  Script s;
  s.control(kSpawn).u16(0).u16(0).u16(0).u16(0).u8(0).u8(0);
  s.control(kSetPathByte).u16(0xFCC8).u8(0xAB);                // e = 0
  s.control(kSetPathByte).u16(0xFCFF).u8(0xCD).control(kEnd);  // e = 55
  MapVmRig rig(script_kit(s));
  rig.vm.start(kScript, 0);
  rig.vm.advance_distance(1);
  EXPECT_TRUE(rig.vm.ended());
  EXPECT_EQ(rig.pool.read_path_byte(rig.vm.current_object(), 0x80), 0xAB);
  EXPECT_EQ(rig.pool.at(rig.vm.current_object()).extended[55], 0xCD);
}

TEST(MapInterpreterLimits, InlineCodeWithoutItsEnd) {
  MapVmRig rig(script_kit(Script().control(kInline65816).u8(0xA2).u16(0x8205).u8(0x6B)));
  EXPECT_EQ(rig.vm.skip_inline_65816(kScript), kScript + 5);
  // An LDX whose operand names another place is not the end; nothing else follows in the bank.
  MapVmRig other(script_kit(Script().control(kInline65816).u8(0xA2).u16(0x8206).u8(0x6B)));
  EXPECT_EQ(failure_of<std::runtime_error>([&] { other.vm.skip_inline_65816(kScript); }),
            "could not find end_65816 boundary in map stream");
  // The scan stops at the end of the bank instead of reading on into the next.
  EXPECT_EQ(failure_of<std::runtime_error>([&] { other.vm.skip_inline_65816(0x01FFFD); }),
            "could not find end_65816 boundary in map stream");
}

// Damaged script bytes: every run ends, by stopping, ending or failing with an error, within the
// operation limit. A seeded, bounded set of random scripts.
TEST(MapInterpreterLimits, RandomScriptBytesAlwaysEnd) {
  std::mt19937 random(1234);
  for (int round = 0; round < 40; ++round) {
    Script s;
    for (int i = 0; i < 64; ++i) s.u8(static_cast<uint8_t>(random()));
    testing::CartridgeKit kit = script_kit(s);
    MapVmRig rig(kit);
    rig.vm.start(kScript, 0);
    for (int advance = 0; advance < 4 && !rig.vm.ended(); ++advance) {
      try {
        rig.vm.advance_distance(0x100);
      } catch (const std::exception&) {
        break;  // a refused record or a failed ROM call: the run ended
      }
    }
    EXPECT_LE(rig.vm.map_pc(), 0xFFFFFFu) << round;
  }
}

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
