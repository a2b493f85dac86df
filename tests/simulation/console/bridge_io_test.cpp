/*
 * Drives the bridge's memory-mapped registers with plain reads and writes and checks what comes
 * back. The tests build a fresh BridgeRig and talk to rig.bridge, so no register state carries
 * over between them. Effects show up in three ways: register reads, direct looks at work RAM or
 * the picture state, and logs of sound and MSU writes that the host takes away. Many registers act
 * on access, so the order of the calls in a test is part of what it checks. The DMA tests load a
 * channel through set_channel() and then start it by writing its bit to $420B.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/simulation/console/bridge_rig.h"

namespace zorvane::simulation::bridge_test {
namespace {

// Flattens each write to port, value, clock, so a whole log can be compared with one literal list.
std::vector<std::array<uint32_t, 3>> as_rows(const std::vector<ApuPortWrite>& writes) {
  std::vector<std::array<uint32_t, 3>> rows;
  for (const ApuPortWrite& w : writes) rows.push_back({w.port, w.value, w.clock});
  return rows;
}

TEST(BridgeIo, CounterFlipFlops) {
  testing::CartridgeKit kit;
  kit.symbol("DMATEMP", 0x7E0456);
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  bridge.write8(0x7E0456, 0x83);
  // The first read of the counter gives its low byte, 0x5F, and the next gives the high byte, 0.
  // Without the $2137 read that follows, the second read here would return 0.
  EXPECT_EQ(bridge.read8(0x213C), 0x5F);
  bridge.read8(0x2137);
  EXPECT_EQ(bridge.read8(0x213C), 0x5F) << "$2137 clears the flip-flop";
  EXPECT_EQ(bridge.read8(0x213C), 0);
  EXPECT_EQ(bridge.read8(0x213C), 0x5F);
  EXPECT_EQ(bridge.read8(0x80213D), 0x83) << "the line stored in DMATEMP";
  EXPECT_EQ(bridge.read8(0x213D), 0);
  // $213C was last left waiting for its high byte; the two reads of $213D in between have not
  // moved it.
  EXPECT_EQ(bridge.read8(0x213C), 0) << "the two flip-flops are separate";
  bridge.write8(0x001000, 0x27);
  EXPECT_EQ(bridge.read8(0x002137), 0x27) << "$2137 answers with the open bus";
}

TEST(BridgeIo, WorkRamPort) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  bridge.write8(0x2181, 0x12);
  bridge.write8(0x2182, 0x34);
  bridge.write8(0x2183, 0x01);
  EXPECT_EQ(bridge.read8(0x2181), 0x12);
  EXPECT_EQ(bridge.read8(0x2182), 0x34);
  EXPECT_EQ(bridge.read8(0x2183), 0x01);
  // The bytes 0x12, 0x34, 0x01 form the address 0x13412, counted from $7E0000, so the value lands
  // at $7F3412. Each access through $2180 then moves the address on by one.
  bridge.write8(0x2180, 0x9C);
  EXPECT_EQ(bridge.peek_ram8(0x7F3412), 0x9C);
  EXPECT_EQ(bridge.read8(0x2181), 0x13);

  // Sets the address to 0x1FFFF, the last byte of the 128 KiB. The write fills $7FFFFF and wraps
  // to 0, the read fetches the 0x61 planted at $7E0000, and the address ends at 1.
  bridge.write8(0x2181, 0xFF);
  bridge.write8(0x2182, 0xFF);
  bridge.write8(0x2183, 0xFF);  // only bit 0 is kept
  EXPECT_EQ(bridge.read8(0x2183), 0x01);
  bridge.write8(0x7E0000, 0x61);
  bridge.write8(0x2180, 0x44);
  EXPECT_EQ(bridge.peek_ram8(0x7FFFFF), 0x44);
  EXPECT_EQ(bridge.read8(0x2180), 0x61) << "the address wrapped to 0";
  EXPECT_EQ(bridge.read8(0x2181), 0x01);
}

TEST(BridgeIo, MultiplyAndDivide) {
  struct Case {
    uint16_t dividend;
    uint8_t divisor;
    uint16_t quotient;
    uint16_t remainder;
  };
  // Dividing by zero is defined: the quotient is 0xFFFF and the remainder is the dividend. A
  // divisor larger than the dividend gives 0 and the dividend, as in 5 / 7.
  const Case cases[] = {
      {0x1234, 0x10, 0x0123, 4},
      {0x1234, 0, 0xFFFF, 0x1234},
      {0xFFFF, 1, 0xFFFF, 0},
      {5, 7, 0, 5},
  };
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  bridge.write8(0x4202, 7);
  bridge.write8(0x4203, 9);
  // The product is read from $4216, the same register that later holds the remainder of a
  // division.
  EXPECT_EQ(bridge.read16(0x4216), 63);
  bridge.write8(0x4202, 0xFF);
  bridge.write8(0x4203, 0xFF);
  EXPECT_EQ(bridge.read16(0x4216), 0xFE01);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dividend);
    // The dividend has to go first, because writing the divisor to $4206 performs the division.
    bridge.write16(0x4204, c.dividend);
    bridge.write8(0x4206, c.divisor);
    EXPECT_EQ(bridge.read16(0x4214), c.quotient);
    EXPECT_EQ(bridge.read16(0x4216), c.remainder);
  }
}

TEST(BridgeIo, SoundPortsEchoUntilTheHostSuppliesThem) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  // The offset is stamped on the writes that follow it, which is why the log below shows 17 once
  // and then 18 twice.
  bridge.set_apu_clock_offset(17);
  bridge.write8(0x2140, 0xCC);
  EXPECT_EQ(bridge.read8(0x2140), 0xCC);
  // From here reads return the host's values, while writes are still logged. The write to $802143
  // goes through a mirror bank and counts as port 3.
  bridge.set_apu_output_ports({1, 2, 3, 4});
  bridge.set_apu_clock_offset(18);
  bridge.write8(0x2140, 0xCC);
  bridge.write8(0x802143, 0x5E);
  EXPECT_EQ(bridge.read8(0x2140), 1);
  EXPECT_EQ(bridge.read8(0x2143), 4);
  using Row = std::array<uint32_t, 3>;
  EXPECT_EQ(as_rows(bridge.take_apu_port_writes()),
            (std::vector<Row>{{0, 0xCC, 17}, {0, 0xCC, 18}, {3, 0x5E, 18}}));
  // Taking the log empties it.
  EXPECT_TRUE(bridge.take_apu_port_writes().empty());
  EXPECT_EQ(bridge.apu_upload_generation(), 0u);
}

TEST(BridgeIo, UploadHandshake) {
  struct Write {
    uint8_t port;
    uint8_t value;
  };
  struct Case {
    const char* name;
    std::vector<Write> ending;
    bool ends;
  };
  // An upload ends with writes to ports 1, 2 and 3 in that order, with zero in ports 2 and 3.
  // Writing port 1 again, even with 7, does not break the sequence, but a write to port 0 in the
  // middle does.
  const std::vector<Case> cases = {
      {"zeros to 1, 2, 3", {{1, 0}, {2, 0}, {3, 0}}, true},
      {"a non-zero port 2", {{1, 0}, {2, 5}, {3, 0}}, false},
      {"port 0 between", {{1, 0}, {0, 0}, {2, 0}, {3, 0}}, false},
      {"port 1 twice", {{1, 0}, {1, 7}, {2, 0}, {3, 0}}, true},
      {"a non-zero port 3", {{1, 0}, {2, 0}, {3, 1}}, false},
      {"port 2 skipped", {{1, 0}, {3, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BridgeRig rig;
    Wdc65816& bridge = rig.bridge;
    bridge.write8(0x2141, 0x77);
    bridge.set_apu_output_ports({9, 9, 9, 9});
    // Writing 0xFF to port 0 starts an upload. Ports 0 and 1 then answer 0xAA and 0xBB, overriding
    // both the 0x77 written earlier and the host's 9s.
    bridge.write8(0x2140, 0xFF);
    EXPECT_EQ(bridge.apu_upload_generation(), 1u);
    EXPECT_EQ(bridge.read8(0x2140), 0xAA);
    EXPECT_EQ(bridge.read8(0x2141), 0xBB);
    bridge.set_apu_output_ports({1, 2, 3, 4});  // ignored during the upload
    EXPECT_EQ(bridge.read8(0x2140), 0xAA);
    bridge.write8(0x2142, 0x42);
    EXPECT_EQ(bridge.read8(0x2142), 0x42) << "echoed during the upload";
    for (const Write& w : c.ending) bridge.write8(0x2140 + w.port, w.value);
    bridge.write8(0x2140, 0xFF);  // a new upload only once the last one ended
    EXPECT_EQ(bridge.apu_upload_generation(), c.ends ? 2u : 1u);
    // The 4 are the fixed writes of this loop: 0x77, 0xFF, 0x42 and the last 0xFF. Uploading does
    // not keep writes out of the log.
    EXPECT_EQ(bridge.take_apu_port_writes().size(), c.ending.size() + 4);
  }
}

TEST(BridgeIo, MsuRegisters) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  const char identity[] = "S-MSU1";
  EXPECT_EQ(bridge.read8(0x2000), 2);
  EXPECT_EQ(bridge.read8(0x2001), 0);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(bridge.read8(0x2002 + i), identity[i]);
  bridge.set_apu_clock_offset(5);
  // Writes each register's own low address byte, so $2004 gets 4. Just $2004 to $2007 reach the
  // log; the writes to the four registers below leave no entry.
  for (uint32_t reg = 0x2000; reg <= 0x2007; ++reg) bridge.write8(reg, static_cast<uint8_t>(reg));
  const std::vector<MsuRegisterWrite> writes = bridge.take_msu_register_writes();
  ASSERT_EQ(writes.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(writes[i].address, 0x2004 + i);
    EXPECT_EQ(writes[i].value, 4 + i);
    EXPECT_EQ(writes[i].clock, 5u);
  }
  EXPECT_TRUE(bridge.take_msu_register_writes().empty());
}

TEST(BridgeIo, RegisterWindowsStoreAndReadBack) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  // $301E stores only; $301F (R15 high byte) stores and then launches the coprocessor.
  bridge.write8(0x301E, 0x34);
  bridge.write8(0x301F, 0x12);
  bridge.write8(0x32FF, 0x9A);
  bridge.write8(0x4218, 0x80);
  bridge.write8(0x437F, 0x3B);
  EXPECT_EQ(bridge.read16(0x301E), 0x1234);
  EXPECT_EQ(bridge.read8(0x32FF), 0x9A);
  EXPECT_EQ(bridge.read8(0x4218), 0x80);
  EXPECT_EQ(bridge.read8(0x437F), 0x3B);
  bridge.write8(0x2105, 0x09);
  EXPECT_EQ(bridge.read8(0x2105), 0x09) << "the register shadow";
  bridge.write8(0x3300, 0x66);  // inside the window, no register: dropped
  // Puts a value other than 0x66 on the bus, so that the read of $3300 shows the open bus and not
  // a stored byte.
  bridge.write8(0x001000, 0x21);
  EXPECT_EQ(bridge.read8(0x3300), 0x21);
}

// Fills channel `channel` of the DMA registers.
void set_channel(Wdc65816& bridge, uint32_t channel, uint8_t control, uint8_t destination,
                 uint32_t source, uint16_t count) {
  // A channel owns 16 register addresses, so channel 2 starts at $4320. The destination is the low
  // byte of a $21xx register: 0x18 means $2118.
  const uint32_t base = 0x4300 + 16 * channel;
  bridge.write8(base, control);
  bridge.write8(base + 1, destination);
  bridge.write16(base + 2, static_cast<uint16_t>(source));
  bridge.write8(base + 4, static_cast<uint8_t>(source >> 16));
  bridge.write16(base + 5, count);
}

TEST(BridgeIo, DmaIntoVideoMemory) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  bridge.write_bytes(0x7E2000, std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44});
  // With 0x80 the video address steps after the high byte. It counts words, so 0x0100 is byte
  // 0x200, and mode 1 alternates $2118 and $2119 to fill 0x200 to 0x203 in order.
  bridge.write8(0x2115, 0x80);
  bridge.write16(0x2116, 0x0100);
  set_channel(bridge, 2, 0x01, 0x18, 0x7E2000, 4);
  bridge.write8(0x420B, 0x04);
  const TaviPpuState& ppu = bridge.ppu_state();
  EXPECT_EQ(ppu.vram[0x200], 0x11);
  EXPECT_EQ(ppu.vram[0x201], 0x22);
  EXPECT_EQ(ppu.vram[0x202], 0x33);
  EXPECT_EQ(ppu.vram[0x203], 0x44);
  EXPECT_EQ(bridge.read16(0x4325), 0) << "count";
  EXPECT_EQ(bridge.read16(0x4322), 0x2004) << "source advanced";
  EXPECT_EQ(bridge.read8(0x4324), 0x7E);
}

TEST(BridgeIo, DmaModesAndSteps) {
  struct Case {
    const char* name;
    uint8_t control;
    uint8_t destination;
    uint16_t count;
    uint16_t final_source;
  };
  // Bit 3 of the control byte holds the source still, bit 4 makes it count down, and bit 7
  // reverses the direction. Six bytes from 0x3000 therefore end at 0x3000, 0x2FFA or 0x3006.
  const Case cases[] = {
      {"palette, fixed source", 0x08 | 0x02, 0x22, 6, 0x3000},
      {"palette, decrementing", 0x10 | 0x02, 0x22, 6, 0x2FFA},
      {"palette, mode 0", 0x00, 0x22, 6, 0x3006},
      {"to memory: no bytes move", 0x80 | 0x02, 0x22, 6, 0x3006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BridgeRig rig;
    Wdc65816& bridge = rig.bridge;
    // Fills $7E2FFA to $7E3001 with 0xA0 to 0xA7, so the source address $7E3000 holds 0xA6.
    // Counting down sends A6 A5 A4 A3 A2 A1, low byte first, which makes entry 0 0xA5A6 and entry
    // 2 0xA1A2.
    for (uint32_t i = 0; i < 8; ++i) bridge.write8(0x7E2FFA + i, static_cast<uint8_t>(0xA0 + i));
    bridge.write8(0x2121, 0);
    set_channel(bridge, 7, c.control, c.destination, 0x7E3000, c.count);
    bridge.write8(0x420B, 0x80);
    EXPECT_EQ(bridge.read16(0x4372), c.final_source);
    const auto& cgram = bridge.ppu_state().cgram;
    if ((c.control & 0x80) != 0) {
      EXPECT_EQ(cgram[0], 0);
    } else if ((c.control & 0x08) != 0) {
      EXPECT_EQ(cgram[0], 0xA6A6);
      EXPECT_EQ(cgram[2], 0xA6A6);
    } else if ((c.control & 0x10) != 0) {
      EXPECT_EQ(cgram[0], 0xA5A6);
      EXPECT_EQ(cgram[2], 0xA1A2);
    } else {
      EXPECT_EQ(cgram[0], 0xA7A6);
      EXPECT_EQ(cgram[1], 0x0000) << "the source ran past the filled bytes";
    }
  }
}

TEST(BridgeIo, DmaIntoWorkRamAndWholeBank) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  // Marks one byte in each 4 KiB of the source bank; the first and last marks are checked after
  // the copy.
  for (uint32_t i = 0; i < 0x10000; i += 0x1000) bridge.write8(0x7F0000 + i, 0x5C);
  bridge.write8(0x2181, 0);
  bridge.write8(0x2182, 0);
  bridge.write8(0x2183, 0);
  // A count of 0 moves 65,536 bytes: all of bank $7F into the first 64 KiB of work RAM.
  set_channel(bridge, 0, 0x00, 0x80, 0x7F0000, 0);
  bridge.write8(0x420B, 0x01);
  EXPECT_EQ(bridge.peek_ram8(0x7E0000), 0x5C);
  EXPECT_EQ(bridge.peek_ram8(0x7EF000), 0x5C);
  EXPECT_EQ(bridge.read8(0x2183), 0x01) << "the port address moved 65,536 bytes on";
  // The 16-bit source address has gone all the way round to 0.
  EXPECT_EQ(bridge.read16(0x4302), 0x0000);
  EXPECT_EQ(bridge.read8(0x4304), 0x7F) << "the bank byte is not written back";
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
