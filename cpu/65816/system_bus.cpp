#include "cpu/65816/system_bus.h"

void SystemBus::Init(uint32_t page_shift_bits, uint32_t address_bits, Page* page_array) {
  page_shift = page_shift_bits;
  page_size = 1u << page_shift_bits;
  page_mask = page_size - 1;
  pages = page_array;
  address_mask = static_cast<uint32_t>((uint64_t{1} << address_bits) - 1);
}

void SystemBus::Map(uint32_t start, uint8_t* buffer, uint32_t length, bool read_only_pages) {
  // A trailing partial page is not mapped; an offset within the first page is ignored.
  const uint64_t first = start / page_size;
  uint64_t count = length / page_size;
  // The page array covers the address space: a run past its end is cut there instead of
  // writing past the array.
  const uint64_t page_count = (uint64_t{address_mask} + 1) >> page_shift;
  if (first >= page_count) return;
  if (count > page_count - first) count = page_count - first;
  for (uint64_t i = 0; i < count; ++i) {
    Page& page = pages[first + i];
    page.data = buffer + i * page_size;
    // Never clears read_only: a later writable mapping of a ROM page stays read-only.
    if (read_only_pages) page.flags |= Page::read_only;
  }
}

void SystemBus::ReadOther(uint32_t address, uint32_t masked, const Page& page) {
  // Only a device or an unmapped page can leave the address byte on the bus.
  if (!open_bus_follows_data) open_bus = static_cast<uint8_t>(address);
  if ((masked & page.io_mask) == page.io_match) read_io(context, masked, &open_bus, 1);
}

void SystemBus::WriteOther(uint32_t masked, uint8_t byte, const Page& page) {
  if ((masked & page.io_mask) == page.io_match) {
    write_io(context, masked, &byte, 1);
  }
  // A read-only or unmapped page drops the byte.
  open_bus = open_bus_follows_data ? byte : static_cast<uint8_t>(masked);
}

uint32_t SystemBus::ReadByteNoIo(uint32_t address, uint8_t* out) const {
  address &= address_mask;
  const Page& page = pages[address >> page_shift];
  // An unmapped page yields the open-bus byte without changing it.
  *out = page.data != nullptr ? page.data[address & page_mask] : open_bus;
  return page.cycles;
}

uint32_t SystemBus::WriteByteNoIo(uint32_t address, uint8_t byte) {
  address &= address_mask;
  Page& page = pages[address >> page_shift];
  if (page.data != nullptr && (page.flags & Page::read_only) == 0) {
    page.data[address & page_mask] = byte;
  }
  return page.cycles;
}

bool SystemBus::QueryIo(uint32_t address) const {
  address &= address_mask;
  const Page& page = pages[address >> page_shift];
  if ((address & page.io_mask) != page.io_match) return false;
  return query_io(context, address);
}
