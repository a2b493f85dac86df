// The paged system bus: every memory access of the processor goes through ReadByte or WriteByte.
// A page is plain memory, a device window (mask-and-match routing to the owner's callbacks), or
// unmapped (open bus).
#pragma once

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

  // Inline: the fast path is a mask, a shift, one index and one compare before the byte.
  [[gnu::always_inline]] uint32_t ReadByte(uint32_t address, uint8_t* out) {
    const uint32_t masked = address & address_mask;
    Page& page = pages[masked >> page_shift];
    if ((masked & page.io_mask) != page.io_match && page.data != nullptr) {
      open_bus = page.data[masked & page_mask];
    } else {
      // Only a device or an unmapped page can leave the address byte on the bus.
      if (!open_bus_follows_data) open_bus = static_cast<uint8_t>(address);
      if ((masked & page.io_mask) == page.io_match) read_io(context, masked, &open_bus, 1);
    }
    *out = open_bus;
    return page.cycles;
  }

  [[gnu::always_inline]] uint32_t WriteByte(uint32_t address, uint8_t byte) {
    address &= address_mask;
    Page& page = pages[address >> page_shift];
    if ((address & page.io_mask) == page.io_match) {
      write_io(context, address, &byte, 1);
    } else if (page.data != nullptr && (page.flags & Page::read_only) == 0) {
      page.data[address & page_mask] = byte;
    }
    open_bus = open_bus_follows_data ? byte : static_cast<uint8_t>(address);
    return page.cycles;
  }

  uint32_t ReadByteNoIo(uint32_t address, uint8_t* out) const;
  uint32_t WriteByteNoIo(uint32_t address, uint8_t byte);
  bool QueryIo(uint32_t address) const;
};
