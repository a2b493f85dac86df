#include "cpu/65816/system_bus.h"

void SystemBus::Init(uint32_t page_shift_bits, uint32_t address_bits, Page* page_array) {
  page_shift = page_shift_bits;
  page_size = 1u << page_shift_bits;
  page_mask = page_size - 1;
  pages = page_array;
  address_mask = static_cast<uint32_t>((uint64_t{1} << address_bits) - 1);
  // The page array may not be filled in yet: nothing is fast until it is mapped or refreshed.
  fast_read.fill(nullptr);
  fast_write.fill(nullptr);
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
  RefreshFastRange(first, count);
}

void SystemBus::RefreshFastPages() {
  RefreshFastRange(0, (uint64_t{address_mask} + 1) >> page_shift);
}

void SystemBus::RefreshFastRange(uint64_t first_page, uint64_t count) {
  if (count == 0) return;
  // A fast block must lie inside one page and the space must fit the table; other geometries
  // keep every entry null and go through the page records.
  if (page_shift < kFastShift || address_mask > 0xFFFFFF || address_mask < kFastMask) return;
  uint32_t first = 0;
  uint32_t end = kFastCount;
  if (address_mask == 0xFFFFFF) {
    // Otherwise the space is narrower than 24 bits: its blocks repeat through the table, and
    // every entry is looked at again.
    first = static_cast<uint32_t>(first_page << (page_shift - kFastShift));
    end = static_cast<uint32_t>((first_page + count) << (page_shift - kFastShift));
  }
  for (uint32_t entry = first; entry < end; ++entry) {
    const uint32_t block = (entry << kFastShift) & address_mask;
    const Page& page = pages[block >> page_shift];
    // A device address exists in the block when the mask leaves io_match reachable and the
    // block's own fixed bits (those above the block offset) agree with it under the mask.
    const bool device = (page.io_match & ~page.io_mask) == 0 &&
                        ((block ^ page.io_match) & page.io_mask & ~kFastMask) == 0;
    uint8_t* data = nullptr;
    if (page.data != nullptr && !device && page.cycles == 1) {
      data = page.data + (block & page_mask);
    }
    fast_read[entry] = data;
    fast_write[entry] = (page.flags & Page::read_only) == 0 ? data : nullptr;
  }
}

uint32_t SystemBus::ReadPage(uint32_t address, uint8_t* out) {
  if (!open_bus_follows_data) open_bus = static_cast<uint8_t>(address);
  const uint32_t masked = address & address_mask;
  const Page& page = pages[masked >> page_shift];
  if ((masked & page.io_mask) == page.io_match) {
    read_io(context, masked, &open_bus, 1);
  } else if (page.data != nullptr) {
    open_bus = page.data[masked & page_mask];
  }
  // An unmapped page leaves the open-bus byte as it was.
  *out = open_bus;
  return page.cycles;
}

uint32_t SystemBus::WritePage(uint32_t address, uint8_t byte) {
  const uint32_t masked = address & address_mask;
  Page& page = pages[masked >> page_shift];
  if ((masked & page.io_mask) == page.io_match) {
    write_io(context, masked, &byte, 1);
  } else if (page.data != nullptr && (page.flags & Page::read_only) == 0) {
    page.data[masked & page_mask] = byte;
  }
  // A read-only or unmapped page drops the byte.
  open_bus = open_bus_follows_data ? byte : static_cast<uint8_t>(masked);
  return page.cycles;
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
