// The paged system bus: every memory access of the processor goes through ReadByte or WriteByte.
// A page is plain memory, a device window (mask-and-match routing to the owner's callbacks), or
// unmapped (open bus).
#pragma once

#include <array>
#include <cstdint>

class EmulatedCpu;

struct Page {
  enum : uint32_t { read_only = 1u << 0 };

  uint8_t* data;
  uint32_t flags;
  uint32_t io_mask;
  uint32_t io_match;
  uint32_t cycles;
};

struct SystemBus {
  using QueryIoFn = bool (*)(void* context, uint32_t address);
  using AccessIoFn = bool (*)(void* context, uint32_t address, uint8_t* byte, uint32_t count);
  using InterruptAckFn = void (*)(void* context, uint32_t line);

  QueryIoFn query_io;
  AccessIoFn read_io;
  AccessIoFn write_io;
  InterruptAckFn interrupt_ack;
  void* context;
  uint32_t page_size;
  uint32_t page_shift;
  uint32_t page_mask;
  Page* pages;
  EmulatedCpu* cpu;
  uint32_t address_mask;
  bool open_bus_follows_data;
  uint8_t open_bus;

  void Init(uint32_t page_shift_bits, uint32_t address_bits, Page* page_array);
  void Map(uint32_t start, uint8_t* buffer, uint32_t length, bool read_only_pages);

  // The Page records are the truth; `fast_read` and `fast_write` are a flat digest of them that
  // lets an access to plain memory skip the page record: one entry per 4 KiB of the 24-bit
  // space, pointing at the bytes of a block that is mapped, costs 1 cycle and holds no device
  // address (and, for writes, is not read-only), else null. Null only means "ask the page", so
  // Init starts with every entry null and Map refreshes what it maps; an owner that edits page
  // records by hand afterwards calls RefreshFastPages.
  static constexpr uint32_t kFastShift = 12;
  static constexpr uint32_t kFastCount = 1u << (24 - kFastShift);
  static constexpr uint32_t kFastMask = (1u << kFastShift) - 1;
  void RefreshFastPages();

  // Inline: plain memory is one table entry, one test and the byte; the rest takes the
  // out-of-line road through the page records, so the callers' code stays small.
  [[gnu::always_inline]] static uint32_t FastIndex(uint32_t address) {
    return (address >> kFastShift) & (kFastCount - 1);
  }
  [[gnu::always_inline]] uint32_t ReadByte(uint32_t address, uint8_t* out) {
    if (const uint8_t* data = fast_read[FastIndex(address)]) [[likely]] {
      open_bus = data[address & kFastMask];
      *out = open_bus;
      return 1;
    }
    return ReadPage(address, out);
  }
  [[gnu::always_inline]] uint32_t WriteByte(uint32_t address, uint8_t byte) {
    if (uint8_t* data = fast_write[FastIndex(address)]) [[likely]] {
      data[address & kFastMask] = byte;
      open_bus = open_bus_follows_data ? byte : static_cast<uint8_t>(address);
      return 1;
    }
    return WritePage(address, byte);
  }

  uint32_t ReadByteNoIo(uint32_t address, uint8_t* out) const;
  uint32_t WriteByteNoIo(uint32_t address, uint8_t byte);
  bool QueryIo(uint32_t address) const;

 private:
  // The page records' road: devices, unmapped and read-only pages, and any page the fast table
  // does not hold.
  [[gnu::cold]] uint32_t ReadPage(uint32_t address, uint8_t* out);
  [[gnu::cold]] uint32_t WritePage(uint32_t address, uint8_t byte);
  void RefreshFastRange(uint64_t first_page, uint64_t count);

 public:
  std::array<uint8_t*, kFastCount> fast_read;
  std::array<uint8_t*, kFastCount> fast_write;
};
