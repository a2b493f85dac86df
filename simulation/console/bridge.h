// The console bridge: the emulated console in which the cartridge's own 65C816 routines run.
// It is not a console emulator (no video timing, no sound chip, no interrupt sources): it owns
// one processor core on a paged bus, the console's RAM areas, a LoROM view of the cartridge and
// the intercepted I/O registers whose writes it captures into plain records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/console/apu_port_write.h"
#include "simulation/console/msu_register_write.h"
#include "simulation/console/native_model_draw_state.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::state {
class Writer;
}

namespace zorvane::simulation {

// The registers handed to a ROM routine and returned by it. The program counter and bank come
// from the entry address.
struct Wdc65816Registers {
  uint16_t a = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t d = 0;
  uint16_t sp = 0;
  uint8_t db = 0;
  uint8_t p = 0;  // N V M X D I Z C, bit 7 to bit 0
};

struct Wdc65816TaskResult {
  uint64_t instructions = 0;  // executed by this operation
  uint32_t stop_pc = 0;       // the stop address reached; 0 when finished
  bool finished = false;      // the routine returned and the task is over
};

// A ROM routine that escaped into unmapped ROM or ran out of its instruction limit.
class Wdc65816ExecutionError : public std::runtime_error {
 public:
  Wdc65816ExecutionError(const std::string& message, uint32_t routine, uint32_t pc,
                         uint64_t instructions)
      : std::runtime_error(message), routine(routine), pc(pc), instructions(instructions) {}

  uint32_t routine;       // entry address of the call or the task
  uint32_t pc;            // 24-bit program counter where execution stopped
  uint64_t instructions;  // executed before the failure (the limit for a limit failure)
};

class Wdc65816 {
 public:
  struct Impl;

  // The image and the symbol map (which may be null) must outlive the bridge.
  Wdc65816(const assets::RomImage& rom, const assets::SymbolMap* symbols);
  ~Wdc65816();
  Wdc65816(Wdc65816&& other) noexcept;
  Wdc65816& operator=(Wdc65816&& other) noexcept;
  Wdc65816(const Wdc65816&) = delete;
  Wdc65816& operator=(const Wdc65816&) = delete;

  // Memory, by console address. The const reads still have the side effects of the I/O they
  // touch; unmapped reads give the open-bus byte and writes to ROM or nothing are dropped.
  uint8_t read8(uint32_t address) const;
  uint16_t read16(uint32_t address) const;
  void read_bytes(uint32_t address, std::span<uint8_t> out) const;
  void write8(uint32_t address, uint8_t value);
  void write16(uint32_t address, uint16_t value);
  void write_bytes(uint32_t address, std::span<const uint8_t> bytes);
  // RAM only, without side effects: no value outside work, coprocessor and cartridge RAM.
  std::optional<uint8_t> peek_ram8(uint32_t address) const;
  std::optional<uint16_t> peek_ram16(uint32_t address) const;
  // Bank 0's low work RAM (addresses 0 to kLowRamBytes - 1), without side effects.
  static constexpr uint32_t kLowRamBytes = 0x2000;
  std::span<const uint8_t> peek_low_ram() const;
  // All of work RAM ($7E0000-$7FFFFF; the low mirror is its first kLowRamBytes), the same way.
  std::span<const uint8_t> peek_work_ram() const;
  bool load_cartridge_ram(std::span<const uint8_t> bytes);
  std::span<const uint8_t> cartridge_ram() const;

  // ROM routine calls: from `entry` with `registers` until the routine returns to its
  // sentinel, at most `limit` instructions. `service` carries out the vertical-blank and
  // planet-bitmap requests the routine posts before each instruction.
  uint64_t call(uint32_t entry, Wdc65816Registers& registers, uint64_t limit, bool service,
                bool long_return);
  uint64_t call_long(uint32_t entry, Wdc65816Registers& registers, uint64_t limit, bool service);
  uint64_t call_near(uint32_t entry, Wdc65816Registers& registers, uint64_t limit, bool service);

  // Resumable tasks: run until a stop address (after at least one instruction) or the return.
  Wdc65816TaskResult begin_long_task(uint32_t entry, Wdc65816Registers& registers,
                                     std::span<const uint32_t> stops, uint64_t limit, bool service);
  Wdc65816TaskResult begin_near_task(uint32_t entry, Wdc65816Registers& registers,
                                     std::span<const uint32_t> stops, uint64_t limit, bool service);
  // `registers` is output only: the task continues from the core's own state.
  Wdc65816TaskResult resume_task(Wdc65816Registers& registers, std::span<const uint32_t> stops,
                                 uint64_t limit, bool service);
  Wdc65816TaskResult run_task(Wdc65816Registers& registers, std::span<const uint32_t> stops,
                              uint64_t limit, bool service);

  // Sound ports and MSU-1.
  std::vector<ApuPortWrite> take_apu_port_writes();
  std::vector<MsuRegisterWrite> take_msu_register_writes();
  void set_apu_clock_offset(uint32_t clock);
  void set_apu_output_ports(const std::array<uint8_t, 4>& ports);
  uint64_t apu_upload_generation() const;

  // Picture-unit snapshot and direct uploads.
  const TaviPpuState& ppu_state() const;
  void write_cgram(uint16_t start, std::span<const uint16_t> colours);
  void write_vram(uint16_t byte_address, std::span<const uint8_t> bytes);
  void upload_oam(uint32_t source, uint64_t length);
  void set_bg1_scroll(int16_t horizontal, int16_t vertical);
  void set_bg2_scroll(int16_t horizontal, int16_t vertical);
  void set_bg2_vertical_offsets_enabled(bool enabled);
  void capture_bg2_horizontal_offsets(uint16_t work_ram_offset, bool enabled);

  // Coprocessor launch records.
  const NativeModelDrawState& native_model_draw() const;
  void set_native_model_draw(const NativeModelDrawState& state);
  const std::vector<uint32_t>& unknown_voxtel_launches() const;
  std::optional<bool> dialogue_speaking(bool second) const;
  // Coprocessor bitmap frames: clear for a new frame; hand a finished one to video memory.
  void begin_voxtel_bitmap_frame();
  void submit_voxtel_bitmap();

  // Draws planet `sprite` as a lit sphere into the coprocessor bitmap (the game simulation's own
  // screens show the selected planet this way).
  void draw_planet_sphere(uint16_t sprite);

  // Per-frame video work of the vertical-blank handler, once per displayed video phase: the
  // ending's scroll easing, then the play scroll overrides and the background metadata.
  void tick_ending_video_phase();
  void tick_background_video_phase();
  // The background metadata again, reading memory without I/O effects; throws
  // std::runtime_error when a read would reach unmapped memory or an I/O register.
  void refresh_background_metadata();

  // Save state: everything ROM execution can change, as one section bound to this ROM image.
  // A load restores into a freshly built console and changes nothing when it fails.
  std::vector<uint8_t> save_state() const;
  void load_state(std::span<const uint8_t> bytes);
  // The load for a console built just before it and thrown away when the load throws (an
  // owner's own restore into a fresh copy of itself): reads straight into this console instead
  // of building a second one.
  void load_state_into_new_console(std::span<const uint8_t> bytes);
  // The same section written into an enclosing section's writer as a byte-vector field, and the
  // bytes that field takes.
  void save_state_into(state::Writer& writer) const;
  size_t saved_field_size() const;

 private:
  static void load_state_into(Impl& fresh, std::span<const uint8_t> bytes);

  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::simulation
