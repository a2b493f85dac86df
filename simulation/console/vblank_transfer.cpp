// The vertical-blank transfers: the game posts a request code in work RAM $7E0000 and the
// console's interrupt handler would copy bitmaps, graphics, palettes and the sprite table into
// video memory. With no interrupts here, the bridge performs them itself, one handler run per
// service call, storing the code the handler would leave for the next frame.
#include <array>

#include "simulation/console/bridge_impl.h"

namespace zorvane::simulation {
namespace {

// Bytes in half a bitmap. Requests 10 and 26 copy bytes 0 to 0x29FF, requests 12 and 28 copy
// 0x2A00 to 0x53FF, and request 2 copies both halves in one run.
constexpr uint32_t kBitmapHalf = 0x2A00;
// Covers the first 75 four-byte sprite entries (300 / 4); entries 75 to 127 and the high bits from
// byte 512 on keep what they held.
constexpr uint32_t kSpriteTableBytes = 300;
constexpr uint32_t kPaletteBytes = 32;
constexpr uint32_t kGamePaletteFirstColour = 112;

// Steps a state machine whose state is the request byte itself: 10, 12, 14, 0 for a split bitmap,
// 26, 28, 30, 32 for the ending, and 16, 18, 0 for graphics with palettes. A split bitmap takes
// two runs, and its buffers are swapped in a later one, once both halves are in video memory.
class TransferService {
 public:
  explicit TransferService(Wdc65816::Impl& impl) : impl_(impl), sym_(impl.sym) {}

  void run() {
    // A reference into work RAM, so assigning it posts the code that the next run sees.
    uint8_t& code = impl_.work_ram[0];
    switch (code) {
      case 2:
        copy_bitmap(0, 2 * kBitmapHalf);
        copy_sprite_table();
        swap_maps();
        mark_progress(2);
        code = 0;
        break;
      case 10:
      case 26:
        copy_bitmap(0, kBitmapHalf);
        mark_progress(1);
        code = static_cast<uint8_t>(code + 2);
        break;
      case 12:
      case 28:
        copy_bitmap(kBitmapHalf, 2 * kBitmapHalf);
        mark_progress(2);
        code = static_cast<uint8_t>(code + 2);
        break;
      case 14:
        apply_palette_cycles();
        copy_sprite_table();
        swap_maps();
        code = 0;
        break;
      case 16:
        upload_palette();
        upload_graphics(sym_.vram1addr, sym_.vram1len, sym_.dec_base);
        code = 18;
        break;
      case 18:
        upload_graphics(sym_.vram2addr, sym_.vram2len, sym_.dec_base_second);
        upload_game_palette();
        code = 0;
        break;
      case 20:
        upload_graphics(sym_.vram1addr, sym_.vram1len, sym_.dec_base);
        code = 0;
        break;
      case 22:
        upload_graphics(sym_.vram1addr, sym_.vram1len, sym_.dec_base);
        upload_graphics(sym_.vram2addr, sym_.vram2len, sym_.dec_base_second);
        code = 0;
        break;
      case 30:
        // The ending waits here until the game lets the handler go on.
        if (sym_.noirqbit3 != 0 && work_byte(sym_.noirqbit3) == 0) break;
        // Happens once per ending bitmap, because the code then moves to 32, which does no work
        // here. With no noirqbit3 address there is no wait.
        swap_maps();
        impl_.ending_text_step();
        code = 32;
        break;
      case 32:
        break;  // the game's own code moves on from here
      case 36:
      case 38:
      case 40:
        reset_display(code);
        break;
      // Idle code 0 and codes without a case, such as 1 or 24, end up as 0, so an unknown request
      // is dropped.
      default:
        code = 0;
        break;
    }
  }

 private:
  // The bank is discarded: $7E1234 and $001234 name the same byte.
  uint8_t work_byte(uint32_t symbol) const { return impl_.work_ram[symbol & 0xFFFF]; }
  uint16_t work_word(uint32_t offset) const {
    const std::vector<uint8_t>& ram = impl_.work_ram;
    return static_cast<uint16_t>(ram[offset & 0xFFFF] | (ram[(offset + 1) & 0xFFFF] << 8));
  }
  void set_work_word(uint32_t offset, uint16_t value) {
    impl_.work_ram[offset & 0xFFFF] = static_cast<uint8_t>(value);
    impl_.work_ram[(offset + 1) & 0xFFFF] = static_cast<uint8_t>(value >> 8);
  }

  // Coprocessor RAM to VRAM, both offsets wrapping at 16 bits.
  void copy_to_vram(uint32_t source, uint32_t destination, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) {
      impl_.ppu.vram[(destination + i) & 0xFFFF] = impl_.coprocessor_ram[(source + i) & 0xFFFF];
    }
  }

  void copy_bitmap(uint32_t first, uint32_t end) {
    if (sym_.bitmap1 == 0 || sym_.vmap1 == 0) return;
    // The variable at vmap1 holds a VRAM word address, hence the doubling: 0x1000 starts at byte
    // 0x2000, and the second half at 0x4A00. It must not change between the two halves, or they
    // would land in different buffers.
    copy_to_vram(sym_.bitmap1, 2u * work_word(sym_.vmap1), first, end);
  }

  void copy_sprite_table() {
    if (sym_.spriteblk == 0) return;
    for (uint32_t i = 0; i < kSpriteTableBytes; ++i) {
      impl_.ppu.oam[i] = impl_.work_ram[(sym_.spriteblk + i) & 0xFFFF];
    }
  }

  // The buffer just filled becomes BG1's characters; the next bitmap goes into the other one.
  void swap_maps() {
    if (sym_.vmap1 == 0 || sym_.vmap2 == 0) return;
    const uint16_t filled = work_word(sym_.vmap1);
    // The top four address bits select the character base. With 0x1000 filled and BG2 at 0x5000,
    // the shadow of $210B becomes 0x51 and BG1 reads from 0x1000.
    const auto nibble = static_cast<uint8_t>((filled >> 8) >> 4);
    TaviPpuState& ppu = impl_.ppu;
    impl_.ppu_shadow[0x0B] = static_cast<uint8_t>(((ppu.bg2_char_base >> 8) & 0xF0) | nibble);
    ppu.bg1_char_base = static_cast<uint16_t>(nibble << 12);
    ppu.bg2_char_base = static_cast<uint16_t>(ppu.bg2_char_base & 0xF000);
    set_work_word(sym_.vmap1, work_word(sym_.vmap2));
    set_work_word(sym_.vmap2, filled);
  }

  void upload_graphics(uint16_t address_offset, uint16_t length_offset, uint16_t block) {
    const uint16_t length = work_word(length_offset);
    // A zero length means nothing is posted for this block; the descriptor itself is left as it
    // was.
    if (length == 0) return;
    copy_to_vram(block, 2u * work_word(address_offset), 0, length);
  }

  // Byte i of a bus source goes into colour first + i / 2, low byte first.
  void load_palette(uint32_t first_colour, uint32_t source, uint32_t length) {
    // Bytes 0x1F then 0x7C make colour 0x7C1F. Each byte replaces its own half, so an odd length
    // leaves the last colour's high byte unchanged, and colour numbers wrap from 255 to 0.
    for (uint32_t i = 0; i < length; ++i) {
      const uint8_t byte = impl_.read8((source + i) & 0xFFFFFF);
      uint16_t& colour = impl_.ppu.cgram[(first_colour + (i >> 1)) & 0xFF];
      colour = (i & 1) == 0 ? static_cast<uint16_t>((colour & 0xFF00) | byte)
                            : static_cast<uint16_t>((colour & 0x00FF) | (byte << 8));
    }
  }

  void upload_palette() {
    const uint16_t length = work_word(sym_.vram3len);
    if (length == 0) return;
    // The source is a 24-bit pointer: its low word at vram3addr, its bank in the byte after that.
    const uint32_t source =
        (uint32_t{work_byte(sym_.vram3addr + 2u)} << 16) | work_word(sym_.vram3addr);
    load_palette(0, source, length);
  }

  void upload_game_palette() {
    // Sixteen colours, 112 to 127, refreshed on each request 18 even when the graphics length was
    // zero.
    load_palette(kGamePaletteFirstColour, sym_.gamepalbuff, kPaletteBytes);
  }

  void mark_progress(uint8_t value) {
    if (sym_.transbmp1 != 0) impl_.work_ram[sym_.transbmp1 & 0xFFFF] = value;
  }

  void apply_palette_cycles() {
    const bool suppressed = sym_.colortrip != 0 && work_byte(sym_.colortrip) != 0;
    const auto read = [this](uint32_t address) { return work_byte(address); };
    const auto write = [this](uint32_t address, uint8_t value) {
      impl_.work_ram[address & 0xFFFF] = value;
    };
    // Cycle state is read and written in work RAM, but tables load through the bus, so a table may
    // lie in any bank the bus can read.
    const auto load = [this](uint32_t first_colour, uint32_t table) {
      load_palette(first_colour, table, kPaletteBytes);
    };
    apply_ov_irq_palette_cycles(impl_.irq_palette_cycles, suppressed, read, write, load);
    apply_ov_title_palette_cycle(impl_.title_palette_cycle, suppressed, read, write, load);
  }

  void reset_display(uint8_t& code) {
    // Kept apart because code refers to live work RAM, and the request is still needed after the
    // bus writes below.
    const uint8_t request = code;
    for (const uint32_t byte : {sym_.gamemode, sym_.bg3scrollflag, sym_.flashtunnelon, sym_.flashbg,
                                sym_.dospacesc, sym_.noxrot, sym_.fadepal, sym_.tunnelscroll}) {
      if (byte != 0) impl_.write8(byte, 0);
    }
    for (const uint32_t word :
         {sym_.lastpalfade, sym_.defaultid, sym_.bg2xscroll, sym_.bholescaleval}) {
      if (word == 0) continue;
      impl_.write8(word, 0);
      impl_.write8((word + 1) & 0xFFFFFF, 0);
    }
    // 10 is binary 1010, so bit 4 is clear and the chequered floor stays off until that bit is set
    // again.
    if (sym_.hdmaen_gc != 0) impl_.write8(sym_.hdmaen_gc, 10);
    if (sym_.m_scrollxoff != 0) {
      impl_.coprocessor_ram[sym_.m_scrollxoff & 0xFFFF] = 0x80;
      impl_.coprocessor_ram[(sym_.m_scrollxoff + 1) & 0xFFFF] = 0x00;
    }

    TaviPpuState& ppu = impl_.ppu;
    ppu.bg2_line_vofs_enabled = false;
    ppu.bg2_vofs = 0;
    // Request 36 gives mode 1, 38 gives mode 2, and 40 gives mode 2 with bit 5 set for large BG2
    // tiles, which must agree with bg2_large_tiles below.
    const uint8_t mode = request == 36 ? 0x01 : request == 38 ? 0x02 : 0x22;
    impl_.ppu_shadow[0x05] = mode;
    ppu.bg_mode = mode & 7;
    ppu.bg3_priority = false;
    ppu.bg1_large_tiles = false;
    ppu.bg2_large_tiles = request == 40;
    ppu.bg3_large_tiles = false;
    ppu.bg4_large_tiles = false;
    if (request != 36) {
      ppu.bg3_hofs = 224;
      ppu.bg3_vofs = 0;
    }
    // 0x13 shows BG1, BG2 and the sprites; BG3 is hidden.
    ppu.main_screen_layers = 0x13;
    // The next swap_maps takes BG2's half of the $210B shadow from this value.
    ppu.bg2_char_base = 0x5000;
    ppu.bg2_map_base = 0x7000;
    ppu.bg2_map_size = 3;
    ppu.bg3_map_base = 0x2C00;
    ppu.bg3_map_size = 3;
    code = 0;
  }

  Wdc65816::Impl& impl_;
  const BridgeSymbols& sym_;
};

}  // namespace

void Wdc65816::Impl::service_transfer() {
  TransferService(*this).run();
}

}  // namespace zorvane::simulation
