// The picture-unit snapshot: register writes ($2100-$213F) and native uploads into it.
#include <algorithm>

#include "simulation/console/bridge_impl.h"

namespace zorvane::simulation {

// The byte goes into ppu_shadow first, at index reg - 0x2100, before any case runs. That is how
// the $2118/$2119 case can consult the last value of $2115, which has no case of its own. The
// index is not checked, so reg must not be below $2100.
void Wdc65816::Impl::write_ppu(uint16_t reg, uint8_t value) {
  ppu_shadow[reg - 0x2100] = value;
  PpuPortState& port = ppu_ports;
  // Bits 2-7 give the map base in steps of 0x400 words, and bits 0-1 are read separately as the
  // map size. A value of 0x59 gives base 0x5800 and size 1.
  const auto map_base = [value] { return static_cast<uint16_t>((value & 0xFC) << 8); };
  switch (reg) {
    case 0x2101:
      ppu.obsel = value;
      break;
    case 0x2102:
      // Replaces the low eight bits and keeps bit 8. Clearing the latch makes the next $2104 write
      // start on the even byte of the word.
      port.oam_address = static_cast<uint16_t>((port.oam_address & 0x100) | value);
      port.oam_latch = false;
      break;
    case 0x2103:
      port.oam_address = static_cast<uint16_t>((port.oam_address & 0xFF) | ((value & 1) << 8));
      port.oam_latch = false;
      break;
    case 0x2104:
      // 544 bytes: addresses past the 512-byte table reach the high-bit table, then wrap.
      ppu.oam[(2u * port.oam_address + (port.oam_latch ? 1 : 0)) % ppu.oam.size()] = value;
      // oam_address counts two-byte words, so it moves only after the odd byte. The mask keeps it
      // to nine bits, so 0x1FF is followed by 0.
      if (port.oam_latch) port.oam_address = (port.oam_address + 1) & 0x1FF;
      port.oam_latch = !port.oam_latch;
      break;
    case 0x2105:
      ppu.bg_mode = value & 7;
      ppu.bg3_priority = (value & 0x08) != 0;
      ppu.bg1_large_tiles = (value & 0x10) != 0;
      ppu.bg2_large_tiles = (value & 0x20) != 0;
      ppu.bg3_large_tiles = (value & 0x40) != 0;
      ppu.bg4_large_tiles = (value & 0x80) != 0;
      break;
    case 0x2106:
      ppu.mosaic = value;
      break;
    case 0x2107:
      ppu.bg1_map_base = map_base();
      ppu.bg1_map_size = value & 3;
      break;
    case 0x2108:
      ppu.bg2_map_base = map_base();
      ppu.bg2_map_size = value & 3;
      break;
    case 0x2109:
      ppu.bg3_map_base = map_base();
      ppu.bg3_map_size = value & 3;
      break;
    case 0x210B:
      // Each nibble counts steps of 0x1000, low nibble for BG1 and high for BG2: 0x21 gives 0x1000
      // and 0x2000.
      ppu.bg1_char_base = static_cast<uint16_t>((value & 0x0F) << 12);
      ppu.bg2_char_base = static_cast<uint16_t>((value >> 4) << 12);
      break;
    case 0x210C:
      ppu.bg3_char_base = static_cast<uint16_t>((value & 0x0F) << 12);
      break;
    case 0x210D:
    case 0x210E:
    case 0x210F:
    case 0x2110:
    case 0x2111:
    case 0x2112: {
      // One latch for all six scroll registers, as on the console: the first byte of a pair
      // may complete a different register than the one it was written to.
      if (!port.scroll_latch) {
        port.scroll_latch_byte = value;
        port.scroll_latch = true;
        break;
      }
      // The second byte is the high one: 0xFE then 0xFF gives 0xFFFE, stored as -2.
      const auto scroll = static_cast<int16_t>((value << 8) | port.scroll_latch_byte);
      port.scroll_latch = false;
      // The order must follow the register numbers, because reg - 0x210D is the index: $2110 is
      // entry 3, bg2_vofs.
      int16_t* const fields[] = {&ppu.bg1_hofs, &ppu.bg1_vofs, &ppu.bg2_hofs,
                                 &ppu.bg2_vofs, &ppu.bg3_hofs, &ppu.bg3_vofs};
      *fields[reg - 0x210D] = scroll;
      break;
    }
    case 0x2116:
      port.vram_address = static_cast<uint16_t>((port.vram_address & 0xFF00) | value);
      break;
    case 0x2117:
      port.vram_address = static_cast<uint16_t>((port.vram_address & 0x00FF) | (value << 8));
      break;
    case 0x2118:
    case 0x2119: {
      // Only $2115 bit 7 is modelled (advance after the high byte); the step is always 1 word.
      const bool high = reg == 0x2119;
      // The address counts words and its top bit is dropped, which keeps the index inside 64 KB:
      // address 0x8001 written through $2119 lands in byte 3.
      ppu.vram[2u * (port.vram_address & 0x7FFF) + (high ? 1 : 0)] = value;
      const bool advance_after_high = (ppu_shadow[0x15] & 0x80) != 0;
      // With $2115 bit 7 clear the address moves after the low byte, so a writer filling whole
      // words must then send the high byte first.
      if (high == advance_after_high) ++port.vram_address;
      break;
    }
    case 0x2121:
      port.cgram_address = value;
      port.cgram_latch = false;
      break;
    case 0x2122: {
      uint16_t& colour = ppu.cgram[port.cgram_address];
      if (port.cgram_latch) {
        colour = static_cast<uint16_t>((colour & 0x00FF) | (value << 8));
        ++port.cgram_address;
      } else {
        // The low byte takes effect at once beside the old high byte; the address waits for the
        // second write.
        colour = static_cast<uint16_t>((colour & 0xFF00) | value);
      }
      port.cgram_latch = !port.cgram_latch;
      break;
    }
    case 0x212C:
      ppu.main_screen_layers = value;
      break;
    default:
      break;  // shadow only
  }
}

const TaviPpuState& Wdc65816::ppu_state() const {
  // This refers to the live snapshot. load_state replaces the whole Impl, so a reference must not
  // be kept across it.
  return impl_->ppu;
}

void Wdc65816::write_cgram(uint16_t start, std::span<const uint16_t> colours) {
  // Clamping the start first keeps the subtraction below from wrapping. A start past the end
  // copies nothing, and colours beyond the end are dropped.
  const std::size_t first = std::min<std::size_t>(start, impl_->ppu.cgram.size());
  const std::size_t count = std::min(impl_->ppu.cgram.size() - first, colours.size());
  std::copy_n(colours.begin(), count,
              impl_->ppu.cgram.begin() + static_cast<std::ptrdiff_t>(first));
}

void Wdc65816::write_vram(uint16_t byte_address, std::span<const uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Takes byte addresses, unlike the $2118 port, and leaves the port address alone. Four bytes
    // from 0xFFFE end at 0x0001.
    impl_->ppu.vram[(byte_address + i) & 0xFFFF] = bytes[i];
  }
}

void Wdc65816::upload_oam(uint32_t source, uint64_t length) {
  const std::size_t count =
      static_cast<std::size_t>(std::min<uint64_t>(length, impl_->ppu.oam.size()));
  for (std::size_t i = 0; i < count; ++i) {
    impl_->ppu.oam[i] = impl_->read8(source + static_cast<uint32_t>(i));
  }
}

void Wdc65816::set_bg1_scroll(int16_t horizontal, int16_t vertical) {
  // Bypasses the scroll latch, so a half-written register pair stays pending.
  impl_->ppu.bg1_hofs = horizontal;
  impl_->ppu.bg1_vofs = vertical;
}

void Wdc65816::set_bg2_scroll(int16_t horizontal, int16_t vertical) {
  impl_->ppu.bg2_hofs = horizontal;
  impl_->ppu.bg2_vofs = vertical;
}

void Wdc65816::set_bg2_vertical_offsets_enabled(bool enabled) {
  impl_->ppu.bg2_vertical_offsets_enabled = enabled;
}

// The game's per-line scroll table: 3 bytes a line, the value in the second and third.
void Wdc65816::capture_bg2_horizontal_offsets(uint16_t work_ram_offset, bool enabled) {
  TaviPpuState& ppu = impl_->ppu;
  ppu.bg2_horizontal_offsets_enabled = enabled;
  // Switching off leaves the old table in place behind the cleared flag.
  if (!enabled) return;
  const std::vector<uint8_t>& ram = impl_->work_ram;
  for (std::size_t line = 0; line < ppu.bg2_horizontal_offsets.size(); ++line) {
    const std::size_t entry = work_ram_offset + 3 * line;
    const uint8_t low = ram[(entry + 1) & 0xFFFF];
    const uint8_t high = ram[(entry + 2) & 0xFFFF];
    ppu.bg2_horizontal_offsets[line] = static_cast<int16_t>(low | (high << 8));
  }
}

}  // namespace zorvane::simulation
