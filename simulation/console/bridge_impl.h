// The console bridge's implementation object: the bus and its page table, the memories, the
// intercepted register state and the processor core. Private to the bridge's sources.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "cpu/65816/wdc65c816.h"
#include "simulation/console/bridge.h"
#include "simulation/console/ov_palette_cycles.h"
#include "simulation/console/symbols.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::simulation {

// VRAM, CGRAM and OAM addresses and the write latches of the picture unit's ports.
struct PpuPortState {
  uint16_t vram_address = 0;  // word address, $2116/$2117
  uint8_t cgram_address = 0;  // $2121
  bool cgram_latch = false;   // the next $2122 byte is the high byte
  uint8_t scroll_latch_byte = 0;
  bool scroll_latch = false;  // one latch shared by the six scroll registers
  uint16_t oam_address = 0;   // word address, 9 bits, $2102/$2103
  bool oam_latch = false;     // the next $2104 byte is the second of a pair
};

struct Wdc65816::Impl {
  static constexpr uint32_t kPageShift = 12;
  static constexpr uint32_t kPageCount = 1u << (24 - kPageShift);
  static constexpr uint32_t kBankSize = 0x8000;
  static constexpr uint32_t kWorkRamBase = 0x7E0000;
  static constexpr uint32_t kCoprocessorRamBase = 0x700000;
  static constexpr uint32_t kCartridgeRamBase = 0x710000;
  // ROM banks stop below the coprocessor RAM bank, so both RAM areas stay writable.
  static constexpr uint32_t kMaxRomBanks = 0x70;
  static constexpr uint32_t kLongSentinel = 0x7E01F0;

  Impl(const assets::RomImage& rom, const assets::SymbolMap* symbols);
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Bus callbacks (the context is this object).
  static bool is_io_device_address(void* context, uint32_t address);
  static bool read_io(void* context, uint32_t address, uint8_t* byte, uint32_t count);
  static bool write_io(void* context, uint32_t address, uint8_t* byte, uint32_t count);
  static void irq_taken(void* context, uint32_t kind);

  uint8_t read8(uint32_t address) {
    uint8_t value;
    bus.ReadByte(address, &value);
    return value;
  }
  void write8(uint32_t address, uint8_t value) { bus.WriteByte(address, value); }
  void read_bytes(uint32_t address, std::span<uint8_t> out);
  void write_bytes(uint32_t address, std::span<const uint8_t> bytes);
  std::optional<uint8_t> peek_ram8(uint32_t address) const;

  // Intercepted registers (low 16 bits of the address).
  uint8_t* answer_read(uint16_t reg, uint8_t& scratch);
  void apply_write(uint16_t reg, uint8_t value);
  void write_sound_port(uint8_t port, uint8_t value);
  void write_wram_port(uint8_t value);
  void run_dma(uint8_t channels);
  void write_ppu(uint16_t reg, uint8_t value);

  // Calls and tasks.
  void enter_routine(uint32_t entry, const Wdc65816Registers& registers, bool long_return);
  uint64_t call(uint32_t entry, Wdc65816Registers& registers, uint64_t limit, bool service,
                bool long_return);
  Wdc65816TaskResult begin_task(uint32_t entry, Wdc65816Registers& registers,
                                std::span<const uint32_t> stops, uint64_t limit, bool service,
                                bool long_return);
  Wdc65816TaskResult run_task(Wdc65816Registers& registers, std::span<const uint32_t> stops,
                              uint64_t limit, bool service);
  uint32_t program_counter() const {
    return (core.state.pc_base + (core.state.pc & core.state.pc_mask)) & 0xFFFFFF;
  }
  bool escapes_rom(uint32_t pc) const {
    return (pc & 0x8000) != 0 && ((pc >> 16) & 0x7F) >= rom_bank_count;
  }
  bool apply_projection_fix(uint32_t pc);
  void step_core();
  void service_step();
  void read_registers(Wdc65816Registers& registers) const;

  // Seams filled by the coprocessor launch dispatch and the vertical-blank transfer service.
  void launch_voxtel();
  void service_transfer();

  // Coprocessor launch dispatch: RAM variables by the low 16 bits of their symbols (an absent
  // symbol reads 0 and is never written), the clears, and the captures made at a launch.
  uint8_t voxtel_byte(uint32_t symbol) const;
  uint16_t voxtel_word(uint32_t symbol) const;
  int16_t voxtel_signed(uint32_t symbol) const { return static_cast<int16_t>(voxtel_word(symbol)); }
  void set_voxtel_word(uint32_t symbol, uint16_t value);
  void clear_voxtel_ram(uint32_t start, uint32_t length);  // a RAM offset
  void record_unknown_launch(uint32_t address);
  void capture_face_speaking(uint32_t address);
  void capture_model_draw();
  void launch_decrunch();
  void begin_voxtel_bitmap_frame();
  void submit_voxtel_bitmap();

  // Text, numbers, boxes and wipes drawn into the 4bpp coprocessor bitmap.
  void plot_voxtel_pixel(int x, int y, uint8_t colour);
  uint32_t game_character_width(uint8_t character) const;
  void draw_game_font_character(uint8_t character, int x, int y, uint8_t colour);
  void draw_game_text(uint8_t colour, std::optional<int> right_clip,
                      std::optional<std::size_t> character_limit, bool progressive);
  void draw_game_progressive_text();
  void divide_game_value();
  void calculate_game_percentage();
  void draw_game_decimal_digit(uint8_t digit);
  void draw_game_decimal();
  void draw_game_percentage();
  void draw_game_box(int x, int y, int width, int height, uint8_t colour, bool filled);
  void draw_percentage_graph();
  void draw_teammate_meter(bool second);
  void draw_window_wipe();

  // Coprocessor RAM variables: the low 16 bits of the symbol's address are the offset into the
  // 64 KiB coprocessor RAM, wrapping; words are little-endian.
  uint8_t coprocessor_byte(uint32_t symbol) const { return coprocessor_ram[symbol & 0xFFFF]; }
  uint16_t coprocessor_word(uint32_t symbol) const {
    return static_cast<uint16_t>(coprocessor_ram[symbol & 0xFFFF] |
                                 (coprocessor_ram[(symbol + 1) & 0xFFFF] << 8));
  }
  void set_coprocessor_byte(uint32_t symbol, uint8_t value) {
    coprocessor_ram[symbol & 0xFFFF] = value;
  }
  void set_coprocessor_word(uint32_t symbol, uint16_t value) {
    coprocessor_ram[symbol & 0xFFFF] = static_cast<uint8_t>(value);
    coprocessor_ram[(symbol + 1) & 0xFFFF] = static_cast<uint8_t>(value >> 8);
  }

  // Native geometry and planet routines (inputs and results in coprocessor RAM).
  void calculate_arctangent16();
  void initialize_dust();
  void calculate_world_matrix();
  void rotate_world_point();
  void draw_planet_sphere();
  void draw_planet_sprite32();
  void draw_planet_scaled_sprite();
  uint8_t texture_byte(uint16_t sprite, uint32_t source, uint32_t offset) const;
  void plot_planet_pixel(int32_t x, int32_t y, uint8_t colour);

  // Raster offset generators: per-line horizontal scroll tables at "BG_SCROLLBUFFER".
  void generate_rotating_horizontal_offsets();
  void generate_constant_horizontal_offsets();
  void generate_tunnel_horizontal_offsets();
  void generate_water_horizontal_offsets();
  void generate_flat_water_horizontal_offsets();
  void generate_animated_table_horizontal_offsets(uint32_t table_start, uint32_t table_end);
  void generate_oscillation_horizontal_offsets();
  template <typename LineFunction>
  void generate_symmetric_gradient_offsets(uint16_t slope, uint16_t base, LineFunction line);

  // The ending's text, one character per vertical blank (run by the transfer service).
  void ending_text_step();

  // Save state: the one field list, written by a state::Writer or read by a state::Reader
  // (which also validates what it read).
  template <typename Stream>
  void transfer_state(Stream& stream);

  const assets::RomImage& rom;
  const assets::SymbolMap* symbols;
  SystemBus bus{};
  std::vector<Page> pages;
  uint32_t rom_bank_count = 0;
  std::map<uint8_t, std::vector<uint8_t>> patched_banks;
  std::vector<uint8_t> work_ram;
  std::array<uint8_t, 8> joypad{};
  std::array<uint8_t, 4> sound_ports{};
  bool host_supplies_ports = false;
  bool upload_active = false;
  uint8_t upload_end_state = 0;
  std::array<uint8_t, 0x300> coprocessor_registers{};
  std::vector<uint8_t> coprocessor_ram;
  std::array<uint8_t, 0x10000> cartridge_ram{};
  std::array<uint8_t, 64> ppu_shadow{};
  std::array<uint8_t, 128> dma_registers{};
  TaviPpuState ppu{};
  PpuPortState ppu_ports{};
  BridgeSymbols sym;
  std::array<IrqPaletteCycle, 3> irq_palette_cycles{};
  TitlePaletteCycle title_palette_cycle{};
  std::array<std::optional<bool>, 2> face_speaking{};
  bool counter_flip_flop_213d = false;
  bool counter_flip_flop_213c = false;
  uint32_t wram_port_address = 0;
  uint8_t multiplicand = 0;
  uint16_t dividend = 0;
  uint16_t quotient = 0;
  uint16_t product_or_remainder = 0;
  std::vector<ApuPortWrite> apu_writes;
  std::vector<MsuRegisterWrite> msu_writes;
  std::array<uint8_t, 8> msu_registers{};
  uint64_t upload_generation = 0;
  std::vector<uint32_t> unknown_launches;
  NativeModelDrawState model_draw{};
  uint32_t sound_clock_offset = 0;
  bool task_active = false;
  uint32_t task_routine = 0;
  uint32_t task_sentinel = 0;
  WDC65C816 core;
};

}  // namespace zorvane::simulation
