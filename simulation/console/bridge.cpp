// Construction of the console bridge: memory map, resolved symbols, in-memory ROM patch and the
// core brought into native mode; the public memory operations.
#include "simulation/console/bridge.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/console/bridge_impl.h"
#include "simulation/console/traces.h"

namespace zorvane::simulation {
namespace {

// STA $24,X; PHX; REP #$20; LDA $24,X; AND #$00FF; TAX: the ship set-up's store to and reload
// from $24,X, which the enhanced edition's crosshair option removes.
constexpr std::array<uint8_t, 11> kSetShipPattern = {0x95, 0x24, 0xDA, 0xC2, 0x20, 0xB5,
                                                     0x24, 0x29, 0xFF, 0x00, 0xAA};
// Byte offsets into the pattern: 0 and 1 are the STA $24,X, 5 and 6 the LDA $24,X. With both gone,
// A goes straight from the store's place to the AND and TAX.
constexpr std::array<uint32_t, 4> kSetShipNops = {0, 1, 5, 6};
// The whole pattern has to fit in this window, so with 11 bytes the last start tried is the
// routine's address plus 53.
constexpr uint32_t kSetShipSearchBytes = 64;

void trace_missing_symbols(const std::vector<std::string>& missing) {
  if (!kTraceSymbols.on()) return;
  std::string names;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i != 0) names += ',';
    names += missing[i];
  }
  diagnostics::line("bridge-symbols",
                    {{"missing", std::to_string(missing.size())}, {"names", names}});
}

// A pattern byte outside the image simply does not match.
bool rom_matches(const assets::RomImage& rom, uint32_t start) {
  try {
    for (uint32_t i = 0; i < kSetShipPattern.size(); ++i) {
      if (rom.read8(start + i) != kSetShipPattern[i]) return false;
    }
  } catch (const std::out_of_range&) {
    return false;
  }
  return true;
}

// An address lies in the window when masking it with io_mask gives io_match. That is impossible if
// io_match has a bit outside the mask. For example, match $2000 with mask $FE00 covers
// $2000-$21FF.
bool has_io_window(const Page& page) {
  return (page.io_match & ~page.io_mask) == 0;
}

}  // namespace

// The order matters: the page table is cleared first, then RAM, I/O windows and ROM are mapped,
// then patched banks go over the plain ones. Only after that can the core run its first two
// instructions from work RAM.
Wdc65816::Impl::Impl(const assets::RomImage& rom_image, const assets::SymbolMap* symbol_map)
    : rom(rom_image),
      symbols(symbol_map),
      pages(kPageCount),
      work_ram(0x20000),
      coprocessor_ram(0x10000),
      core(&bus) {
  bus.open_bus_follows_data = true;
  sound_ports = {0xAA, 0xBB, 0, 0};

  ppu.bg_mode = 2;
  ppu.obsel = 3;
  ppu.bg2_char_base = 0x5000;
  ppu.bg2_map_base = 0x7000;
  ppu.bg2_map_size = 3;
  ppu.bg3_map_base = 0x2C00;
  ppu.bg3_map_size = 3;
  ppu.bg3_char_base = 0x7000;
  ppu.main_screen_layers = 0x13;

  // Both the symbol table and the palette-cycle look-ups below add to this list, so it is traced
  // only after all of them have run.
  std::vector<std::string> missing;
  sym = resolve_bridge_symbols(symbols, missing);
  const auto find = [this, &missing](const std::string& name) {
    return find_bridge_symbol(symbols, name, missing);
  };
  irq_palette_cycles = ov_irq_palette_cycles(find);
  title_palette_cycle = ov_title_palette_cycle(find);
  trace_missing_symbols(missing);
  model_draw.vanish_x = 112;
  model_draw.vanish_y = 96;

  // Pages start without memory behind them; the bulk copies below test for the null pointer and go
  // through the bus instead.
  for (Page& page : pages) page = Page{nullptr, 0, 0, 1, 1};
  bus.Init(kPageShift, 24, pages.data());
  bus.open_bus_follows_data = true;
  bus.query_io = &Impl::is_io_device_address;
  bus.read_io = &Impl::read_io;
  bus.write_io = &Impl::write_io;
  bus.interrupt_ack = &Impl::irq_taken;
  bus.context = this;

  bus.Map(kWorkRamBase, work_ram.data(), static_cast<uint32_t>(work_ram.size()), false);
  struct IoWindow {
    uint32_t page;
    uint32_t mask;
  };
  constexpr IoWindow kIoWindows[] = {{0x2000, 0xFE00}, {0x3000, 0xFC00}, {0x4000, 0xF000}};
  for (uint32_t bank = 0; bank < 0x40; ++bank) {
    // Banks $00-$3F and $80-$BF all show the same first 8 KiB of work RAM and the same I/O
    // windows.
    for (const uint32_t mirror : {bank, bank + 0x80}) {
      bus.Map(mirror << 16, work_ram.data(), 0x2000, false);
      for (const IoWindow& window : kIoWindows) {
        // The page index is the address without its low 12 bits: bank $80 with window $2000 gives
        // $802000 >> 12 = $802.
        Page& page = pages[((mirror << 16) | window.page) >> kPageShift];
        page.io_mask = window.mask;
        page.io_match = window.page;
      }
    }
  }
  bus.RefreshFastPages();  // the windows above were opened in pages Map had already made fast

  // The bus never writes a read-only page, so the image's bytes are only ever read.
  uint8_t* image = const_cast<uint8_t*>(rom.bytes().data());
  // A trailing part of a bank is not counted or mapped. escapes_rom compares against this count to
  // detect execution outside the image.
  rom_bank_count = std::min<uint32_t>(static_cast<uint32_t>(rom.size() / kBankSize), kMaxRomBanks);
  // Each 32 KiB of the image appears in the upper half of a bank and again $80 banks higher,
  // read-only. Mapping a bank a second time replaces its data pointer, which the patch below
  // relies on.
  const auto map_rom_bank = [this](uint32_t bank, uint8_t* data) {
    bus.Map((bank << 16) | 0x8000, data, kBankSize, true);
    bus.Map(((bank + 0x80) << 16) | 0x8000, data, kBankSize, true);
  };
  for (uint32_t bank = 0; bank < rom_bank_count; ++bank) {
    map_rom_bank(bank, image + bank * kBankSize);
  }

  if (sym.nocrosshairpls != 0) {
    for (const uint32_t routine : {sym.setship, sym.setship2}) {
      if (routine == 0) continue;
      for (uint32_t start = routine;
           start + kSetShipPattern.size() <= routine + kSetShipSearchBytes; ++start) {
        if (!rom_matches(rom, start)) continue;
        const uint8_t bank = static_cast<uint8_t>(start >> 16);
        // If both routines lie in one bank, the second finds the copy already made and adds its
        // NOPs to it, so the first patch is kept.
        auto [copy, inserted] = patched_banks.try_emplace(bank);
        if (inserted) {
          const auto source = rom.bytes().subspan(std::size_t{bank} * kBankSize, kBankSize);
          copy->second.assign(source.begin(), source.end());
        }
        for (const uint32_t offset : kSetShipNops) {
          // Turns the console address into an offset in the 32 KiB copy: a match at $028120 gives
          // $0120, so bytes $0120, $0121, $0125 and $0126 become NOPs.
          copy->second[((start & 0x7FFF) + offset) & 0x7FFF] = 0xEA;  // NOP
        }
        break;
      }
    }
  }
  // The image itself stays unpatched. The page table now points into these vectors, so they must
  // not be resized or removed while the bridge lives.
  for (auto& [bank, copy] : patched_banks) map_rom_bank(bank, copy.data());

  bus.Map(kCoprocessorRamBase, coprocessor_ram.data(), 0x10000, false);
  bus.Map(kCartridgeRamBase, cartridge_ram.data(), 0x10000, false);

  // CLC; XCE at $7E0100 takes the core from its power-on emulation mode into native mode.
  write8(0x7E0100, 0x18);
  write8(0x7E0101, 0xFB);
  core.PowerOn();
  core.state.next_stop = 0;
  core.SetRegister(WDC65C816::Register::kPc, 0x7E0100);
  // One step for each of the two instructions: CLC clears the carry, then XCE swaps it into the
  // emulation flag.
  core.SingleStep(nullptr);
  core.SingleStep(nullptr);
  write8(kLongSentinel, 0xEA);  // the long return lands here; it never runs
}

// Copies whole runs up to the next page end where a page is plain memory, and goes byte by byte
// through the bus elsewhere. Four bytes from $7E0FFE take two runs of two.
void Wdc65816::Impl::read_bytes(uint32_t address, std::span<uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Repeated on each pass because a run can end at $FFFFFF, after which the address wraps to 0.
    address &= 0xFFFFFF;
    const Page& page = pages[address >> kPageShift];
    // A window covering only part of a page sends the whole page down the slow path, so register
    // reads keep their side effects.
    if (page.data == nullptr || has_io_window(page)) {
      out[done++] = read8(address++);
      continue;
    }
    const uint32_t within = address & bus.page_mask;
    const std::size_t run = std::min<std::size_t>(out.size() - done, bus.page_size - within);
    std::copy_n(page.data + within, run, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += run;
    address += static_cast<uint32_t>(run);
    // Leaves the bus holding the last byte copied, as single reads would, because later unmapped
    // reads return it.
    bus.open_bus = out[done - 1];
  }
}

void Wdc65816::Impl::write_bytes(uint32_t address, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    address &= 0xFFFFFF;
    Page& page = pages[address >> kPageShift];
    if (page.data == nullptr || has_io_window(page)) {
      write8(address++, bytes[done++]);
      continue;
    }
    const uint32_t within = address & bus.page_mask;
    const std::size_t run = std::min<std::size_t>(bytes.size() - done, bus.page_size - within);
    // Bytes aimed at a read-only page are dropped, but the position and the open-bus byte still
    // advance.
    if ((page.flags & Page::read_only) == 0) {
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), run, page.data + within);
    }
    done += run;
    address += static_cast<uint32_t>(run);
    bus.open_bus = bytes[done - 1];
  }
}

// Indexes the memories directly and leaves the bus alone, so neither registers nor the open-bus
// byte change. $801234 gives work_ram[$1234], while $002100 has no value.
std::optional<uint8_t> Wdc65816::Impl::peek_ram8(uint32_t address) const {
  const uint32_t bank = address >> 16;
  if (bank == 0x7E || bank == 0x7F) return work_ram[address - kWorkRamBase];
  if (bank == 0x70) return coprocessor_ram[address & 0xFFFF];
  if (bank == 0x71) return cartridge_ram[address & 0xFFFF];
  if ((bank < 0x40 || (bank >= 0x80 && bank < 0xC0)) && (address & 0xFFFF) < 0x2000) {
    return work_ram[address & 0xFFFF];
  }
  return std::nullopt;
}

Wdc65816::Wdc65816(const assets::RomImage& rom, const assets::SymbolMap* symbols)
    : impl_(std::make_unique<Impl>(rom, symbols)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it. A move passes on only the
// pointer, so the bus context and the core's bus pointer, which refer into the Impl, stay valid.
Wdc65816::~Wdc65816() = default;
Wdc65816::Wdc65816(Wdc65816&& other) noexcept = default;
Wdc65816& Wdc65816::operator=(Wdc65816&& other) noexcept = default;

uint8_t Wdc65816::read8(uint32_t address) const {
  return impl_->read8(address);
}

uint16_t Wdc65816::read16(uint32_t address) const {
  // The low byte is read first, as a separate bus access; the order counts when the address is a
  // register with read effects.
  const uint8_t low = impl_->read8(address);
  return static_cast<uint16_t>(low | (impl_->read8(address + 1) << 8));
}

void Wdc65816::read_bytes(uint32_t address, std::span<uint8_t> out) const {
  impl_->read_bytes(address, out);
}

void Wdc65816::write8(uint32_t address, uint8_t value) {
  impl_->write8(address, value);
}

void Wdc65816::write16(uint32_t address, uint16_t value) {
  impl_->write8(address, static_cast<uint8_t>(value));
  impl_->write8(address + 1, static_cast<uint8_t>(value >> 8));
}

void Wdc65816::write_bytes(uint32_t address, std::span<const uint8_t> bytes) {
  impl_->write_bytes(address, bytes);
}

std::optional<uint8_t> Wdc65816::peek_ram8(uint32_t address) const {
  if (address > 0xFFFFFF) return std::nullopt;
  return impl_->peek_ram8(address);
}

std::span<const uint8_t> Wdc65816::peek_low_ram() const {
  return std::span<const uint8_t>(impl_->work_ram).first(kLowRamBytes);
}

std::span<const uint8_t> Wdc65816::peek_work_ram() const {
  return impl_->work_ram;
}

std::optional<uint16_t> Wdc65816::peek_ram16(uint32_t address) const {
  if (address > 0xFFFFFE) return std::nullopt;
  const std::optional<uint8_t> low = impl_->peek_ram8(address);
  const std::optional<uint8_t> high = impl_->peek_ram8(address + 1);
  // Both bytes must be RAM: $001FFF has no word, since $002000 is past the low mirror.
  if (!low || !high) return std::nullopt;
  return static_cast<uint16_t>(*low | (*high << 8));
}

bool Wdc65816::load_cartridge_ram(std::span<const uint8_t> bytes) {
  // Any size other than the full 64 KiB is refused and leaves the present contents untouched.
  if (bytes.size() != impl_->cartridge_ram.size()) return false;
  std::copy(bytes.begin(), bytes.end(), impl_->cartridge_ram.begin());
  return true;
}

std::span<const uint8_t> Wdc65816::cartridge_ram() const {
  return impl_->cartridge_ram;
}

const NativeModelDrawState& Wdc65816::native_model_draw() const {
  return impl_->model_draw;
}

void Wdc65816::set_native_model_draw(const NativeModelDrawState& state) {
  impl_->model_draw = state;
}

const std::vector<uint32_t>& Wdc65816::unknown_voxtel_launches() const {
  return impl_->unknown_launches;
}

std::optional<bool> Wdc65816::dialogue_speaking(bool second) const {
  // Empty until a speaking state has been stored for that slot.
  return impl_->face_speaking[second ? 1 : 0];
}

}  // namespace zorvane::simulation
