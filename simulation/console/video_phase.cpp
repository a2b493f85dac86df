// The vertical-blank handler's per-frame video work: the ending's scroll easing and typed text,
// the play scroll overrides, and the background facts the console would show only through its
// line-by-line (HDMA) registers: the tunnel background and the chequered floor's per-line scroll.
#include <algorithm>
#include <array>
#include <stdexcept>

#include "simulation/console/bridge_impl.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kEndingTextBit = 0x10;         // "BGFLAGS" bit 4: text remains
constexpr uint8_t kEndingTextAttribute = 0x21;   // palette and priority of the text tiles
constexpr uint16_t kEndingTextMapBase = 0x7000;  // VRAM word address of position 0
// Bounds a stream made up of position commands alone. On reaching it the step ends with the stored
// pointer and address untouched.
constexpr int kEndingTextCommandLimit = 256;     // position commands before giving up
constexpr uint8_t kHdmaChequeredFloor = 0x10;    // "HDMAEN_GC" bit 4: the floor's channel
constexpr int kFirstFloorLine = 10;
constexpr int16_t kFloorScroll = 0x18;
// 0x0118 is 0x18 plus 256 lines, so both values show the same line within a tile row.
constexpr int16_t kFloorScrollOtherRows = 0x0118;  // run byte bit 7: the other tile rows

// The four codes of the ending's cycle, including 30 and 32, so scrolling keeps easing while the
// transfer service waits.
bool is_ending_request(uint8_t code) {
  return code == 26 || code == 28 || code == 30 || code == 32;
}

bool has_tunnel_mode(const TaviPpuState& ppu) {
  return ppu.bg_mode == 1 || ppu.bg_mode == 2;
}

template <typename Read>
uint16_t read_word(Read& read, uint32_t address) {
  // The low byte is read first, and the address of the high byte wraps within 24 bits.
  const uint8_t low = read(address & 0xFFFFFF);
  return static_cast<uint16_t>(low | (read((address + 1) & 0xFFFFFF) << 8));
}

void write_bus_word(Wdc65816::Impl& impl, uint32_t address, uint16_t value) {
  impl.write8(address & 0xFFFFFF, static_cast<uint8_t>(value));
  impl.write8((address + 1) & 0xFFFFFF, static_cast<uint8_t>(value >> 8));
}

// Two register writes, low then high, through the scroll registers' shared latch.
void write_scroll_register(Wdc65816::Impl& impl, uint16_t reg, uint16_t value) {
  impl.write_ppu(reg, static_cast<uint8_t>(value));
  impl.write_ppu(reg, static_cast<uint8_t>(value >> 8));
}

// The background facts, shared by the bus form and the side-effect-free form; `read` returns
// the byte at a 24-bit address.
template <typename Read>
void derive_background_metadata(Wdc65816::Impl& impl, Read&& read) {
  const BridgeSymbols& sym = impl.sym;
  TaviPpuState& ppu = impl.ppu;
  const uint8_t code = impl.work_ram[0];

  bool special = false;
  // A zero entry is excluded because an absent bg_5_1i or bg_5_1e is also 0 and would otherwise
  // match it.
  if (sym.currentbg != 0) {
    const uint16_t entry = read_word(read, sym.currentbg);
    special = entry != 0 && (entry == sym.bg_5_1i || entry == sym.bg_5_1e);
  }

  // The tunnel needs the value 1 exactly, while the floor test below accepts any nonzero value.
  // Each address is checked before its read, so an absent name causes no access to address 0.
  ppu.tunnel_background = sym.inatunnel != 0 && read(sym.inatunnel) == 1 &&
                          !(sym.hposjmp != 0 && read(sym.hposjmp) == sym.rotate_hof) &&
                          has_tunnel_mode(ppu);

  const bool floor_shown = !special && sym.inatunnel != 0 && has_tunnel_mode(ppu) &&
                           sym.chequered_tables != 0 && sym.oldviewposz != 0 &&
                           sym.hdmaen_gc != 0 && read(sym.inatunnel) != 0 &&
                           (read(sym.hdmaen_gc) & kHdmaChequeredFloor) != 0 &&
                           !(sym.bg2vofsoverride != 0 && read(sym.bg2vofsoverride) != 0);
  if (!floor_shown) {
    ppu.bg2_line_vofs_enabled = false;
    return;
  }
  // From request 15 on the handler is busy with other transfers and leaves the floor table.
  ppu.bg2_line_vofs_enabled = code < 15;
  if (code >= 15) return;

  // Selects one of 32 two-byte table entries, one per 8 units of the low depth byte. For 0x5B, the
  // shift gives 0x16, byte offset 22, which is entry 11.
  const uint32_t depth_index = (impl.work_ram[sym.oldviewposz & 0xFFFF] >> 2) & 0x3E;
  // Table entries are 16-bit addresses, so the run list is taken from the same bank as the table.
  const uint32_t runs =
      (sym.chequered_tables & 0xFF0000) | read_word(read, sym.chequered_tables + depth_index);

  std::fill(ppu.bg2_line_vofs.begin(), ppu.bg2_line_vofs.end(), int16_t{0});
  int line = kFirstFloorLine;
  int16_t value = 0;
  for (uint32_t i = 0; line < TaviPpuState::kLines; ++i) {
    const uint8_t run = read((runs + i) & 0xFFFFFF);
    const int length = run & 0x7F;
    if (length == 0) break;
    value = (run & 0x80) != 0 ? kFloorScrollOtherRows : kFloorScroll;
    const int limit = std::min(line + length, TaviPpuState::kLines);
    std::fill(ppu.bg2_line_vofs.begin() + line, ppu.bg2_line_vofs.begin() + limit, value);
    line = limit;
  }
  // The last run's value carries on to the bottom of the picture; if the list was empty, value is
  // still 0.
  std::fill(ppu.bg2_line_vofs.begin() + line, ppu.bg2_line_vofs.end(), value);
}

}  // namespace

// Types at most one character per call. Position commands ahead of it are consumed in the same
// call, and progress is kept in the variables at seq_tptr and seq_vm, so the next call resumes
// after the stored character.
void Wdc65816::Impl::ending_text_step() {
  if (sym.bgflags == 0 || sym.seq_tptr == 0 || sym.seq_vm == 0 || sym.seq_buffer == 0 ||
      sym.etesttrans == 0) {
    return;
  }
  if ((read8(sym.bgflags) & kEndingTextBit) == 0) return;
  const auto bus_read = [this](uint32_t address) { return read8(address); };
  uint16_t text = read_word(bus_read, sym.seq_tptr);
  uint16_t vram_word = read_word(bus_read, sym.seq_vm);
  for (int command = 0; command < kEndingTextCommandLimit; ++command) {
    const uint32_t at = sym.seq_buffer + text;
    const uint8_t byte = read8(at & 0xFFFFFF);
    if (byte == 1) {
      // Bytes 1, 0x42, 0x00 move the text to VRAM word 0x7042; the command takes three bytes, its
      // code and a word.
      vram_word = static_cast<uint16_t>(read_word(bus_read, at + 1) + kEndingTextMapBase);
      text = static_cast<uint16_t>(text + 3);
      continue;
    }
    if (byte == 0) {
      // A zero byte ends the text. Clearing the bit makes later calls return early until it is set
      // again.
      write8(sym.bgflags, static_cast<uint8_t>(read8(sym.bgflags) & ~kEndingTextBit));
      return;
    }
    // A character, stored as the console program would store it through $2116-$2119.
    const uint8_t tile = read8((sym.etesttrans + byte - 32) & 0xFFFFFF);
    ppu_shadow[0x16] = static_cast<uint8_t>(vram_word);
    ppu_shadow[0x17] = static_cast<uint8_t>(vram_word >> 8);
    ppu_shadow[0x18] = tile;
    ppu_shadow[0x19] = kEndingTextAttribute;
    ppu.vram[(2u * vram_word) & 0xFFFF] = tile;
    // Bit 7 of $2115 makes the address advance after the high byte, so tile and attribute share
    // one word. When it is clear, the low write advances the address first and the attribute lands
    // in the following word.
    const bool advance_after_high = (ppu_shadow[0x15] & 0x80) != 0;
    const uint32_t attribute_word = advance_after_high ? vram_word : (vram_word + 1u) & 0x7FFF;
    ppu.vram[(2u * attribute_word + 1) & 0xFFFF] = kEndingTextAttribute;
    ppu_ports.vram_address = static_cast<uint16_t>(vram_word + 1);
    // The stored address already includes the map base, which is added just when a position
    // command is read.
    write_bus_word(*this, sym.seq_vm, static_cast<uint16_t>(vram_word + 1));
    write_bus_word(*this, sym.seq_tptr, static_cast<uint16_t>(text + 1));
    return;
  }
}

// Eases six scroll values towards their targets by a fixed step per call, and does nothing outside
// the ending's requests. A pair with an absent address is skipped without affecting the others.
void Wdc65816::tick_ending_video_phase() {
  Impl& impl = *impl_;
  if (!is_ending_request(impl.work_ram[0])) return;
  struct ScrollPair {
    uint32_t BridgeSymbols::*current;
    uint32_t BridgeSymbols::*target;
    uint16_t reg;
    uint16_t step;
  };
  static constexpr std::array<ScrollPair, 6> kPairs = {{
      {&BridgeSymbols::bg1hofsbak, &BridgeSymbols::bg1hofsreq, 0x210D, 2},
      {&BridgeSymbols::bg1vofsbak, &BridgeSymbols::bg1vofsreq, 0x210E, 1},
      {&BridgeSymbols::bg2hofsbak, &BridgeSymbols::bg2hofsreq, 0x210F, 2},
      {&BridgeSymbols::bg2vofsbak, &BridgeSymbols::bg2vofsreq, 0x2110, 1},
      {&BridgeSymbols::bg3hofsbak, &BridgeSymbols::bg3hofsreq, 0x2111, 4},
      {&BridgeSymbols::bg3vofsbak, &BridgeSymbols::bg3vofsreq, 0x2112, 2},
  }};
  const auto bus_read = [&impl](uint32_t address) { return impl.read8(address); };
  for (const ScrollPair& pair : kPairs) {
    const uint32_t current_symbol = impl.sym.*pair.current;
    const uint32_t target_symbol = impl.sym.*pair.target;
    if (current_symbol == 0 || target_symbol == 0) continue;
    const uint16_t current = read_word(bus_read, current_symbol);
    const uint16_t target = read_word(bus_read, target_symbol);
    // The register shows this frame's value; the eased one appears next frame.
    write_scroll_register(impl, pair.reg, current);
    if (current == target) continue;
    // The sign of the 16-bit difference picks the shorter way round. From 0xFFFE to 2 the
    // difference is 0xFFFC, so the value counts as below and steps up by 2 to 0.
    const bool below = (static_cast<uint16_t>(current - target) & 0x8000) != 0;
    const auto eased = static_cast<uint16_t>(below ? current + pair.step : current - pair.step);
    write_bus_word(impl, current_symbol & 0xFFFF, eased);
  }
}

void Wdc65816::tick_background_video_phase() {
  Impl& impl = *impl_;
  const BridgeSymbols& sym = impl.sym;
  const auto bus_read = [&impl](uint32_t address) { return impl.read8(address); };
  // The same bound as the floor table's: from request 15 on, the scroll overrides are left alone
  // too.
  if (impl.work_ram[0] <= 14) {
    if (sym.bg2vofsoverride != 0 && sym.bg2hofsreq != 0 && sym.bg2vofsreq != 0 &&
        impl.read8(sym.bg2vofsoverride) != 0) {
      write_scroll_register(impl, 0x2110, read_word(bus_read, sym.bg2vofsreq));
      write_scroll_register(impl, 0x210F, read_word(bus_read, sym.bg2hofsreq));
    }
    // Overrides BG3's horizontal scroll alone; its vertical scroll is not touched here.
    if (sym.bg3scrollflag_override != 0 && sym.bg3scroll != 0 &&
        impl.read8(sym.bg3scrollflag_override) != 0) {
      write_scroll_register(impl, 0x2111, read_word(bus_read, sym.bg3scroll));
    }
  }
  derive_background_metadata(impl, bus_read);
}

// Derives the same facts from mapped memory directly, so no bus read runs and no I/O register is
// disturbed. It leaves the scroll registers alone, unlike tick_background_video_phase.
void Wdc65816::refresh_background_metadata() {
  Impl& impl = *impl_;
  const auto memory_read = [&impl](uint32_t address) -> uint8_t {
    const Page& page = impl.pages[address >> Impl::kPageShift];
    // An I/O address is refused because page data cannot stand for a register's value. The
    // exception passes through the derivation, so fields assigned before it keep their new values.
    if (page.data == nullptr || (address & page.io_mask) == page.io_match) {
      throw std::runtime_error("Background metadata referenced unmapped memory or I/O");
    }
    return page.data[address & impl.bus.page_mask];
  };
  derive_background_metadata(impl, memory_read);
}

}  // namespace zorvane::simulation
