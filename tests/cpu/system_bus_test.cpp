// The paged bus, the step loop's interrupt rule, address hooks and the event queue.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/65816/system_bus.h"
#include "tests/cpu/test_machine.h"

namespace cpu_test {
namespace {

// A bus of 4 KiB pages over 24 bits whose device callbacks answer $D0 and record addresses.
struct DeviceBus {
  DeviceBus() : pages(4096) {
    bus.Init(12, 24, pages.data());
    bus.context = this;
    bus.read_io = [](void* context, uint32_t address, uint8_t* byte, uint32_t) {
      auto* self = static_cast<DeviceBus*>(context);
      self->device_reads.push_back(address);
      *byte = 0xD0;
      return true;
    };
    bus.write_io = [](void* context, uint32_t address, uint8_t* byte, uint32_t) {
      auto* self = static_cast<DeviceBus*>(context);
      self->device_writes.push_back(address);
      *byte = static_cast<uint8_t>(*byte ^ self->write_flip);
      return true;
    };
    bus.query_io = [](void*, uint32_t address) { return address == 0x002100; };
  }
  void MarkAllMemory() {
    for (Page& page : pages) {
      page.io_mask = 0;
      page.io_match = 1;  // no masked address equals 1 under mask 0
      page.cycles = 1;
    }
  }

  std::vector<Page> pages;
  SystemBus bus{};
  std::vector<uint32_t> device_reads;
  std::vector<uint32_t> device_writes;
  uint8_t write_flip = 0;
};

TEST(SystemBus, UnmarkedZeroPageSendsEveryAccessToTheDevice) {
  DeviceBus device;
  uint8_t value = 0;
  device.bus.ReadByte(0x123456, &value);
  device.bus.WriteByte(0x7E0000, 0x55);
  EXPECT_EQ(value, 0xD0);
  EXPECT_EQ(device.device_reads, std::vector<uint32_t>{0x123456});
  EXPECT_EQ(device.device_writes, std::vector<uint32_t>{0x7E0000});
}

TEST(SystemBus, OpenBusFollowsDataOrAddress) {
  struct Case {
    bool follows_data;
    bool write_first;
    uint8_t expected;
  };
  const Case cases[] = {
      {true, false, 0x42},   // the last data byte read from memory
      {false, false, 0x34},  // the low byte of the unmapped read address
      {false, true, 0x34},   // also after a write to an unmapped page
      {true, true, 0x99},    // the byte last written
  };
  for (const Case& c : cases) {
    DeviceBus device;
    device.MarkAllMemory();
    std::vector<uint8_t> ram(0x1000, 0);
    ram[0x10] = 0x42;
    device.bus.Map(0x000000, ram.data(), 0x1000, false);
    device.bus.open_bus_follows_data = c.follows_data;
    uint8_t value = 0;
    device.bus.ReadByte(0x000010, &value);
    if (c.write_first) device.bus.WriteByte(0x001234, 0x99);
    device.bus.ReadByte(0x001234, &value);
    EXPECT_EQ(value, c.expected) << c.follows_data << c.write_first;
  }
}

TEST(SystemBus, DeviceWriteThatChangesTheByteLeavesItOnTheOpenBus) {
  DeviceBus device;
  device.bus.open_bus_follows_data = true;
  device.write_flip = 0xFF;
  device.bus.WriteByte(0x2100, 0x0F);
  EXPECT_EQ(device.bus.open_bus, 0xF0);
}

TEST(SystemBus, MapCoversWholePagesFromThePageOfTheStart) {
  struct Case {
    uint32_t start;
    uint32_t length;
    uint32_t first_page;
    uint32_t mapped_pages;
  };
  const Case cases[] = {
      {0x000000, 6000, 0x000, 1},
      {0x000000, 4095, 0x000, 0},
      {0x7E0123, 0x2000, 0x7E0, 2},
  };
  for (const Case& c : cases) {
    DeviceBus device;
    device.MarkAllMemory();
    std::vector<uint8_t> buffer(c.length);
    device.bus.Map(c.start, buffer.data(), c.length, false);
    uint32_t mapped = 0;
    for (uint32_t i = 0; i < device.pages.size(); ++i) {
      if (device.pages[i].data == nullptr) continue;
      EXPECT_EQ(device.pages[i].data, buffer.data() + (i - c.first_page) * 0x1000);
      ++mapped;
    }
    EXPECT_EQ(mapped, c.mapped_pages) << c.length;
  }
}

TEST(SystemBus, MapStopsAtTheEndOfTheAddressSpace) {
  DeviceBus device;
  device.MarkAllMemory();
  std::vector<uint8_t> buffer(0x3000);
  device.bus.Map(0xFFE000, buffer.data(), 0x3000, false);  // the third page would lie past $FFFFFF
  EXPECT_EQ(device.pages[0xFFE].data, buffer.data());
  EXPECT_EQ(device.pages[0xFFF].data, buffer.data() + 0x1000);
  EXPECT_EQ(device.pages[0x000].data, nullptr);
}

TEST(SystemBus, ReadOnlyMappingStaysReadOnlyWhenMappedAgain) {
  DeviceBus device;
  device.MarkAllMemory();
  std::vector<uint8_t> rom(0x1000, 0x11);
  std::vector<uint8_t> ram(0x1000, 0x22);
  device.bus.Map(0x8000, rom.data(), 0x1000, true);
  device.bus.Map(0x8000, ram.data(), 0x1000, false);
  device.bus.WriteByte(0x8000, 0x77);
  EXPECT_EQ(ram[0], 0x22);
  uint8_t value = 0;
  device.bus.ReadByte(0x8000, &value);
  EXPECT_EQ(value, 0x22);
}

TEST(SystemBus, MaskAndMatchSplitsAPageIntoDeviceAndMemory) {
  DeviceBus device;
  device.MarkAllMemory();
  std::vector<uint8_t> ram(0x1000, 0x33);
  device.bus.Map(0x002000, ram.data(), 0x1000, false);
  device.pages[2].io_mask = 0xFE00;
  device.pages[2].io_match = 0x2000;
  device.bus.RefreshFastPages();
  uint8_t value = 0;
  device.bus.ReadByte(0x0021FF, &value);
  EXPECT_EQ(value, 0xD0);
  device.bus.ReadByte(0x002200, &value);
  EXPECT_EQ(value, 0x33);
  EXPECT_TRUE(device.bus.QueryIo(0x002100));
  EXPECT_FALSE(device.bus.QueryIo(0x002200));
  EXPECT_EQ(device.device_reads, std::vector<uint32_t>{0x0021FF});
}

// The fast table is a digest of the page records: a block is fast only when every access to it
// would take the plain-memory road at a cost of 1; everything else stays with the page record.
TEST(SystemBus, FastTableHoldsOnlyPlainBlocksOfCostOne) {
  struct Case {
    const char* name;
    bool read_only = false;
    uint32_t io_mask = 0, io_match = 1, cycles = 1;
    bool fast_read;
    bool fast_write;
  };
  const Case cases[] = {
      {.name = "plain", .fast_read = true, .fast_write = true},
      {.name = "read-only", .read_only = true, .fast_read = true, .fast_write = false},
      {.name = "cost 2", .cycles = 2, .fast_read = false, .fast_write = false},
      {.name = "whole page device", .io_match = 0, .fast_read = false, .fast_write = false},
      {.name = "device window in the page",
       .io_mask = 0xFE00,
       .io_match = 0x5000,
       .fast_read = false,
       .fast_write = false},
      // The window's fixed bits name another page: none of this page's addresses match.
      {.name = "window of another page",
       .io_mask = 0xF000,
       .io_match = 0x6000,
       .fast_read = true,
       .fast_write = true},
  };
  for (const Case& c : cases) {
    DeviceBus device;
    device.MarkAllMemory();
    std::vector<uint8_t> ram(0x1000, 0x11);
    Page& page = device.pages[5];
    page.io_mask = c.io_mask;
    page.io_match = c.io_match;
    page.cycles = c.cycles;
    device.bus.Map(0x005000, ram.data(), 0x1000, c.read_only);
    EXPECT_EQ(device.bus.fast_read[5] != nullptr, c.fast_read) << c.name;
    EXPECT_EQ(device.bus.fast_write[5] != nullptr, c.fast_write) << c.name;
    EXPECT_EQ(device.bus.fast_read[4], nullptr) << c.name;  // unmapped
  }
}

// An owner that opens a device window in a mapped page refreshes the table; the bus then sends
// the window's addresses to the device again, on the core's road as on the bus's own.
TEST(SystemBus, RefreshAfterOpeningAWindowRoutesItToTheDevice) {
  DeviceBus device;
  device.MarkAllMemory();
  std::vector<uint8_t> ram(0x10000, 0x22);
  device.bus.Map(0x000000, ram.data(), 0x10000, false);
  ram[0x8000] = 0xAD;  // LDA $2100
  ram[0x8001] = 0x00;
  ram[0x8002] = 0x21;
  device.pages[2].io_mask = 0xFE00;
  device.pages[2].io_match = 0x2000;
  device.bus.RefreshFastPages();
  WDC65C816 cpu(&device.bus);
  cpu.state.pc = 0x8000;
  cpu.SingleStep(nullptr);
  EXPECT_EQ(cpu.a & 0xFF, 0xD0);
  uint8_t value = 0;
  device.bus.ReadByte(0x002010, &value);
  EXPECT_EQ(value, 0xD0);
  EXPECT_EQ(device.device_reads, (std::vector<uint32_t>{0x002100, 0x002010}));
}

// Pages larger than a block point each block at its slice; smaller pages leave the table empty;
// a space narrower than 24 bits repeats through it. Reads give the page records' answer always.
TEST(SystemBus, FastTableFollowsThePageGeometry) {
  struct Case {
    const char* name;
    uint32_t page_shift;
    uint32_t address_bits;
    uint32_t read_at;   // address the core would put on the bus
    uint32_t expected;  // offset into the buffer that answers
    bool fast;
  };
  const Case cases[] = {
      {.name = "64 KiB pages",
       .page_shift = 16,
       .address_bits = 24,
       .read_at = 0x013456,
       .expected = 0x3456,
       .fast = true},
      {.name = "256-byte pages",
       .page_shift = 8,
       .address_bits = 24,
       .read_at = 0x013456,
       .expected = 0x3456,
       .fast = false},
      {.name = "16-bit space",
       .page_shift = 12,
       .address_bits = 16,
       .read_at = 0x7E3456,
       .expected = 0x3456,
       .fast = true},
  };
  for (const Case& c : cases) {
    std::vector<Page> pages(size_t{1} << (c.address_bits - c.page_shift));
    for (Page& page : pages) page = Page{nullptr, 0, 0, 1, 1};
    SystemBus bus{};
    bus.Init(c.page_shift, c.address_bits, pages.data());
    std::vector<uint8_t> ram(0x10000);
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    bus.Map(c.address_bits == 24 ? 0x010000 : 0, ram.data(), 0x10000, false);
    EXPECT_EQ(bus.fast_read[SystemBus::FastIndex(c.read_at)] != nullptr, c.fast) << c.name;
    uint8_t value = 0;
    bus.ReadByte(c.read_at, &value);
    EXPECT_EQ(value, ram[c.expected]) << c.name;
    bus.WriteByte(c.read_at, 0xEE);
    EXPECT_EQ(ram[c.expected], 0xEE) << c.name;
  }
}

TEST(SystemBus, NoIoAccessesBypassDevicesAndOpenBus) {
  DeviceBus device;
  device.MarkAllMemory();
  std::vector<uint8_t> ram(0x1000, 0x44);
  device.bus.Map(0x0000, ram.data(), 0x1000, false);
  device.pages[0].io_mask = 0;
  device.pages[0].io_match = 0;  // every address of the page is a device address
  device.bus.RefreshFastPages();
  device.bus.open_bus = 0x5A;
  uint8_t value = 0;
  device.bus.ReadByteNoIo(0x0010, &value);
  device.bus.WriteByteNoIo(0x0011, 0x66);
  EXPECT_EQ(value, 0x44);
  EXPECT_EQ(ram[0x11], 0x66);
  EXPECT_EQ(device.bus.open_bus, 0x5A);
  EXPECT_TRUE(device.device_reads.empty());
  EXPECT_TRUE(device.device_writes.empty());
}

TEST(ProcessorStep, InterruptLinesAgainstTheMask) {
  struct Case {
    uint32_t pending;
    uint32_t irq_enabled;
    bool interrupt_taken;
    uint16_t expected_pc;
  };
  const Case cases[] = {
      {2, 0, false, 0x8001},  // IRQ masked: the NOP runs
      {2, 1, true, 0x9000},   // IRQ through $FFFE
      {4, 0, true, 0xA000},   // NMI whatever the mask, through $FFFA
      {6, 0, true, 0xA000},   // both lines: the NMI wins
  };
  for (const Case& c : cases) {
    TestMachine machine;
    machine.Load(0xFFFE, {0x00, 0x90});
    machine.Load(0xFFFA, {0x00, 0xA0});
    machine.Load(0x8000, {0xEA});
    WDC65C816& cpu = *machine.cpu;
    machine.EnterRow(kRowEmulation);
    cpu.sp = 0x01FF;
    cpu.state.pc = 0x8000;
    cpu.state.pending_interrupts = c.pending;
    cpu.state.irq_enabled = c.irq_enabled;
    machine.Step();
    EXPECT_EQ(cpu.state.pc, c.expected_pc) << c.pending;
    EXPECT_EQ(cpu.instruction_count, c.interrupt_taken ? 0u : 1u);
    EXPECT_EQ(cpu.state.pending_interrupts, c.pending);  // never cleared by the core
  }
}

TEST(ProcessorStep, AddressHookRunsBeforeTheInstructionAndMayMovePc) {
  TestMachine machine;
  machine.Load(0x8000, {0xA9, 0x11});  // LDA #$11
  machine.Load(0x9000, {0xA9, 0x22});  // LDA #$22
  WDC65C816& cpu = *machine.cpu;
  machine.EnterRow(0);
  cpu.state.pc = 0x8000;
  int calls = 0;
  cpu.address_hooks[0x8000] = [&calls](EmulatedCpu* target) {
    ++calls;
    target->GetCpuState()->pc = 0x9000;
  };
  machine.Step();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cpu.a & 0xFF, 0x22);
  EXPECT_EQ(cpu.state.pc, 0x9002u);
}

// Plain memory with one device page at $000000-$000FFF: a device callback must see the cycle
// count and the open-bus byte as they stand after every access before it, and the step must
// end with both complete, whatever the instruction kept back for its end.
TEST(ProcessorStep, DeviceSeesTheBusAsItStandsAfterTheAccessesBeforeIt) {
  struct Seen {
    uint64_t cycles;
    uint8_t bus_byte;
  };
  struct Case {
    const char* name;
    uint32_t row = 0;
    uint16_t at = 0x8000;  // where the code lies in bank 0
    std::vector<uint8_t> code;
    uint16_t x = 0, y = 0, a = 0, d = 0;
    uint32_t data_at = 0;  // a plain byte the instruction reads, set to $99
    Seen at_device;        // relative cycles, open-bus byte when the device is reached
    uint64_t cycles;       // relative cycles after the step
    uint8_t bus_byte;      // open-bus byte after the step
  };
  const Case cases[] = {
      {.name = "LDA $0100",
       .code = {0xAD, 0x00, 0x01},
       .at_device = {3, 0x01},
       .cycles = 4,
       .bus_byte = 0x5A},
      {.name = "STA $0100",
       .code = {0x8D, 0x00, 0x01},
       .a = 0x77,
       .at_device = {3, 0x01},
       .cycles = 4,
       .bus_byte = 0x77},
      // The byte moves from the device page to plain memory at $003000.
      {.name = "MVN 00 00",
       .row = 3,
       .code = {0x54, 0x00, 0x00},
       .x = 0x0010,
       .y = 0x3000,
       .at_device = {3, 0x00},
       .cycles = 5,
       .bus_byte = 0x5A},
      // The instruction ends a 4 KiB block: its operand bytes are read one by one.
      {.name = "LDA $0100 across blocks",
       .at = 0x8FFE,
       .code = {0xAD, 0x00, 0x01},
       .at_device = {3, 0x01},
       .cycles = 4,
       .bus_byte = 0x5A},
      // The operand's high byte wraps to $0000 in the device page and comes from the device.
      {.name = "LDA abs, operand wrapping into the device",
       .at = 0xFFFE,
       .code = {0xAD, 0x34},
       .data_at = 0x5A34,
       .at_device = {2, 0x34},
       .cycles = 4,
       .bus_byte = 0x99},
      // 16-bit data at $FFFF: the low byte is plain, the high byte wraps to the device.
      {.name = "LDA dp 16-bit, high byte at the device",
       .row = 1,
       .code = {0xA5, 0xFF},
       .d = 0xFF00,
       .data_at = 0xFFFF,
       .at_device = {3, 0x99},
       .cycles = 4,
       .bus_byte = 0x5A},
      {.name = "STA dp 16-bit, high byte to the device",
       .row = 1,
       .code = {0x85, 0xFF},
       .a = 0x7788,
       .d = 0xFF00,
       .at_device = {3, 0x88},
       .cycles = 4,
       .bus_byte = 0x77},
  };
  for (const Case& c : cases) {
    TestMachine machine(false, TestMachine::Memory::kPlain);
    machine.pages[0].io_match = 0;  // io_mask 0: every address of the page is the device's
    machine.bus.RefreshFastPages();
    std::vector<Seen> seen;
    struct Probe {
      WDC65C816* cpu;
      std::vector<Seen>* seen;
    } probe{machine.cpu.get(), &seen};
    machine.bus.context = &probe;
    machine.bus.read_io = [](void* context, uint32_t, uint8_t* byte, uint32_t) {
      auto* self = static_cast<Probe*>(context);
      self->seen->push_back({self->cpu->state.cycles, *byte});
      *byte = 0x5A;
      return true;
    };
    machine.bus.write_io = [](void* context, uint32_t, uint8_t*, uint32_t) {
      auto* self = static_cast<Probe*>(context);
      self->seen->push_back({self->cpu->state.cycles, self->cpu->bus->open_bus});
      return true;
    };
    for (size_t i = 0; i < c.code.size(); ++i) machine.At(c.at + i) = c.code[i];
    if (c.data_at != 0) machine.At(c.data_at) = 0x99;
    WDC65C816& cpu = *machine.cpu;
    machine.EnterRow(c.row);
    cpu.x = c.x;
    cpu.y = c.y;
    cpu.a = c.a;
    cpu.d = c.d;
    cpu.state.pc = c.at;
    const uint64_t start = cpu.state.cycles;
    machine.Step();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].cycles - start, c.at_device.cycles) << c.name;
    EXPECT_EQ(seen[0].bus_byte, c.at_device.bus_byte) << c.name;
    EXPECT_EQ(cpu.state.cycles - start, c.cycles) << c.name;
    EXPECT_EQ(machine.bus.open_bus, c.bus_byte) << c.name;
  }
}

TEST(EventQueue, ExpireRunsDueEntriesIncludingOnesScheduledByCallbacks) {
  EventQueue queue;
  uint64_t deadline = 0;
  queue.Start(&deadline, 1000);
  std::vector<int> order;
  queue.Schedule(50, [&] { order.push_back(50); });
  queue.Schedule(10, [&] {
    order.push_back(10);
    queue.ScheduleNoLock(40, [&] { order.push_back(40); });
  });
  queue.Schedule(300, [&] { order.push_back(300); });
  EXPECT_EQ(deadline, 10u);
  queue.Expire(100);
  EXPECT_EQ(order, (std::vector<int>{10, 40, 50}));
  EXPECT_EQ(deadline, 300u);
  queue.Expire(300);
  EXPECT_EQ(deadline, 1000u);  // empty: the limit
}

TEST(EventQueue, EmulateRunsToTheTargetThroughTheQueue) {
  TestMachine machine;
  for (uint32_t i = 0; i < 64; ++i) machine.At(0x8000 + i) = 0xEA;  // NOPs: 2 cycles each
  WDC65C816& cpu = *machine.cpu;
  machine.EnterRow(0);
  cpu.state.pc = 0x8000;
  cpu.state.cycle_target = 40;
  EventQueue queue;
  uint64_t fired_at = 0;
  queue.Start(&cpu.state.next_stop, cpu.state.cycle_target);
  queue.Schedule(11, [&] { fired_at = cpu.state.cycles; });
  cpu.Emulate(&queue);
  EXPECT_EQ(cpu.state.cycles, 40u);
  EXPECT_EQ(fired_at, 12u);
  EXPECT_EQ(cpu.instruction_count, 20u);
}

TEST(DoPanic, PrintsOneLineAndReturns) {
  testing::internal::CaptureStdout();
  DoPanic("core.cpp", 12, "void f()");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Panic hit at core.cpp:12 in void f()\n");
}

}  // namespace
}  // namespace cpu_test
