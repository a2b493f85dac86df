// A 65C816 on a 16 MiB bus whose every page is a device window, so the test sees the address,
// value and order of every access. Memory behind the callbacks is a flat array. With plain
// memory the same bytes are mapped as ordinary pages instead: the core's fast road, unlogged.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "cpu/65816/wdc65c816.h"

namespace cpu_test {

struct BusAccess {
  uint32_t address;
  uint8_t value;
  bool write;
  bool operator==(const BusAccess&) const = default;
};

inline BusAccess R(uint32_t address, uint8_t value) {
  return {address, value, false};
}
inline BusAccess W(uint32_t address, uint8_t value) {
  return {address, value, true};
}

class TestMachine {
 public:
  static constexpr uint32_t kPageShift = 12;
  static constexpr uint32_t kPageCount = 1u << (24 - kPageShift);

  enum class Memory { kDevice, kPlain };

  // mirror_64k: every bank shows the same 64 KiB, as on a machine with 16 address lines.
  explicit TestMachine(bool mirror_64k = false, Memory memory = Memory::kDevice)
      : pages(kPageCount), mirror(mirror_64k) {
    bus.Init(kPageShift, 24, pages.data());
    for (Page& page : pages) page.cycles = 1;  // io_mask = io_match = 0: all device
    if (memory == Memory::kPlain) {
      for (Page& page : pages) page.io_match = 1;  // no masked address matches: plain memory
      for (uint32_t bank = 0; bank < 256; ++bank) {
        bus.Map(bank << 16, &At(bank << 16), 0x10000, false);
      }
    }
    bus.context = this;
    bus.read_io = &TestMachine::ReadIo;
    bus.write_io = &TestMachine::WriteIo;
    bus.interrupt_ack = &TestMachine::Ack;
    bus.open_bus_follows_data = true;
    cpu = std::make_unique<WDC65C816>(&bus);
  }

  uint8_t& At(uint32_t address) {
    const uint32_t offset = Offset(address);
    std::unique_ptr<uint8_t[]>& bank = banks[offset >> 16];
    if (!bank) bank = std::make_unique<uint8_t[]>(0x10000);
    return bank[offset & 0xFFFF];
  }
  void Load(uint32_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t byte : bytes) At(address++) = byte;
  }
  void Step() { cpu->SingleStep(nullptr); }

  // Puts the core into a dispatch row (0-3 native widths, 4 emulation, 5 6502 mode).
  void EnterRow(uint32_t row) {
    cpu->n6502_mode = row == kRow6502;
    cpu->emulation = row >= kRowEmulation;
    cpu->wide_accumulator = RowHasWideAccumulator(row);
    cpu->wide_index = RowHasWideIndex(row);
    cpu->OnUpdateMode();
  }

  // 64 KiB banks, created zero-filled on first touch.
  std::array<std::unique_ptr<uint8_t[]>, 256> banks;
  std::vector<Page> pages;
  SystemBus bus{};
  std::unique_ptr<WDC65C816> cpu;
  std::vector<BusAccess> log;
  std::vector<uint32_t> acks;
  bool mirror;

 private:
  uint32_t Offset(uint32_t address) const { return address & (mirror ? 0xFFFF : 0xFFFFFF); }
  static bool ReadIo(void* context, uint32_t address, uint8_t* byte, uint32_t) {
    auto* self = static_cast<TestMachine*>(context);
    *byte = self->At(address);
    self->log.push_back(R(address, *byte));
    return true;
  }
  static bool WriteIo(void* context, uint32_t address, uint8_t* byte, uint32_t) {
    auto* self = static_cast<TestMachine*>(context);
    self->At(address) = *byte;
    self->log.push_back(W(address, *byte));
    return true;
  }
  static void Ack(void* context, uint32_t line) {
    static_cast<TestMachine*>(context)->acks.push_back(line);
  }
};

}  // namespace cpu_test
