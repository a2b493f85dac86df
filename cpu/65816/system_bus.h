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

  // Inline: plain memory is a mask, a shift, one index and two tests before the byte; devices
  // and unmapped pages take the out-of-line road, so the callers' code stays small.
  [[gnu::always_inline]] uint32_t ReadByte(uint32_t address, uint8_t* out) {
    const uint32_t masked = address & address_mask;
    const Page& page = pages[masked >> page_shift];
    if (page.data != nullptr && (masked & page.io_mask) != page.io_match) [[likely]] {
      open_bus = page.data[masked & page_mask];
    } else {
      ReadOther(address, masked, page);
    }
    *out = open_bus;
    return page.cycles;
  }

  [[gnu::always_inline]] uint32_t WriteByte(uint32_t address, uint8_t byte) {
    const uint32_t masked = address & address_mask;
    Page& page = pages[masked >> page_shift];
    if (page.data != nullptr && (page.flags & Page::read_only) == 0 &&
        (masked & page.io_mask) != page.io_match) [[likely]] {
      page.data[masked & page_mask] = byte;
      open_bus = open_bus_follows_data ? byte : static_cast<uint8_t>(masked);
    } else {
      WriteOther(masked, byte, page);
    }
    return page.cycles;
  }

  uint32_t ReadByteNoIo(uint32_t address, uint8_t* out) const;
  uint32_t WriteByteNoIo(uint32_t address, uint8_t byte);
  bool QueryIo(uint32_t address) const;

 private:
  // A device address or an unmapped page (read); a device, read-only or unmapped page (write).
  [[gnu::cold]] void ReadOther(uint32_t address, uint32_t masked, const Page& page);
  [[gnu::cold]] void WriteOther(uint32_t masked, uint8_t byte, const Page& page);
};
