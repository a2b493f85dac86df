// The console bridge's save state: one field list for both directions. A load reads into a
// freshly built console and swaps it in only when every field has been read and checked.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "assets/crc32.h"
#include "assets/rom_image.h"
#include "simulation/console/bridge.h"
#include "simulation/console/bridge_impl.h"
#include "simulation/console/save_state_fields.h"
#include "state/container.h"
#include "state/stream.h"

namespace zorvane::simulation {
namespace {

constexpr size_t kWorkRamSize = 0x20000;
constexpr size_t kCoprocessorRamSize = 0x10000;

// The RAM blocks travel raw, without a count (the encoding of a fixed byte array); a load reads
// them straight into the console being built.
template <size_t Size, typename Stream>
void transfer_block(Stream& stream, std::vector<uint8_t>& block) {
  if constexpr (std::is_same_v<Stream, state::Reader>) {
    stream.block(std::span<uint8_t>(block.data(), Size));
  } else {
    stream.block(std::span<const uint8_t>(block.data(), Size));
  }
}

[[noreturn]] void fail(const char* message) {
  throw std::runtime_error(message);
}

// The renderers index tables by the background mode (3 bits) and the map sizes (2 bits).
bool renderable(const TaviPpuState& ppu) {
  return ppu.bg_mode <= 7 && ppu.bg1_map_size <= 3 && ppu.bg2_map_size <= 3 &&
         ppu.bg3_map_size <= 3;
}

}  // namespace

template <typename Stream>
void Wdc65816::Impl::transfer_state(Stream& stream) {
  constexpr bool kLoading = std::is_same_v<Stream, state::Reader>;
  transfer_block<kWorkRamSize>(stream, work_ram);
  transfer_block<kCoprocessorRamSize>(stream, coprocessor_ram);
  PpuPortState& port = ppu_ports;
  stream(cartridge_ram, joypad, sound_ports, host_supplies_ports, upload_active, upload_end_state,
         coprocessor_registers, ppu_shadow, dma_registers, port.vram_address, port.cgram_address,
         port.cgram_latch, port.scroll_latch_byte, port.scroll_latch, port.oam_address,
         port.oam_latch, counter_flip_flop_213d, counter_flip_flop_213c, wram_port_address,
         multiplicand, dividend, quotient, product_or_remainder);
  stream(apu_writes, msu_writes, msu_registers, upload_generation, unknown_launches,
         sound_clock_offset, task_active, task_routine, task_sentinel, bus.open_bus, ppu,
         model_draw);

  stream(core.n6502_mode, core.emulation, core.wide_accumulator, core.wide_index);
  if constexpr (kLoading) {
    if (core.n6502_mode || (core.emulation && (core.wide_accumulator || core.wide_index))) {
      fail("invalid saved CPU mode");
    }
    core.OnUpdateMode();
  }
  CpuState& cpu = core.state;
  uint32_t pending_interrupts = cpu.pending_interrupts;
  stream(core.a, core.x, core.y, core.d, core.sp, cpu.cycles, cpu.cycle_target, cpu.next_stop,
         cpu.pc_base, core.db_base, cpu.pc, cpu.nz_result, cpu.negative, cpu.irq_enabled,
         pending_interrupts, cpu.carry, cpu.flags, core.instruction_count);

  if constexpr (kLoading) {
    const auto outside_bank = [](uint32_t base) { return (base & 0xFF00FFFF) != 0; };
    if (outside_bank(cpu.pc_base) || outside_bank(core.db_base) || wram_port_address > 0x1FFFF ||
        task_routine > 0xFFFFFF || task_sentinel > 0xFFFFFF) {
      fail("invalid saved CPU address");
    }
    if (std::any_of(apu_writes.begin(), apu_writes.end(),
                    [](const ApuPortWrite& write) { return write.port > 3; })) {
      fail("invalid saved APU port");
    }
    if (std::any_of(msu_writes.begin(), msu_writes.end(), [](const MsuRegisterWrite& write) {
          return write.address < 0x2000 || write.address > 0x2007;
        })) {
      fail("invalid saved MSU register");
    }
    // The console raises no interrupt lines, so nothing would ever lower a saved one.
    if (pending_interrupts != 0) fail("invalid saved CPU interrupts");
    if (!renderable(ppu)) fail("invalid saved PPU state");
    cpu.pending_interrupts = pending_interrupts;
    // States from before the speaking flags end here; both then stay empty.
    if (stream.remaining() != 0) stream(face_speaking[0], face_speaking[1]);
    stream.expect_end();
  } else {
    stream(face_speaking[0], face_speaking[1]);
  }
}

std::vector<uint8_t> Wdc65816::save_state() const {
  state::SizeCounter size;
  impl_->transfer_state(size);
  state::ContainerWriter writer(size.size());
  impl_->transfer_state(writer);
  return writer.finish(state::kCpuSection, assets::crc32(impl_->rom.bytes()));
}

void Wdc65816::save_state_into(state::Writer& writer) const {
  state::NestedContainer section(writer);
  impl_->transfer_state(writer);
  section.finish(state::kCpuSection, assets::crc32(impl_->rom.bytes()));
}

size_t Wdc65816::saved_field_size() const {
  state::SizeCounter size;
  impl_->transfer_state(size);
  return state::NestedContainer::field_size(size.size());
}

void Wdc65816::load_state(std::span<const uint8_t> bytes) {
  auto fresh = std::make_unique<Impl>(impl_->rom, impl_->symbols);
  load_state_into(*fresh, bytes);
  impl_ = std::move(fresh);
}

void Wdc65816::load_state_into_new_console(std::span<const uint8_t> bytes) {
  load_state_into(*impl_, bytes);
}

void Wdc65816::load_state_into(Impl& fresh, std::span<const uint8_t> bytes) {
  const std::span<const uint8_t> payload =
      state::unpack(bytes, state::kCpuSection, assets::crc32(fresh.rom.bytes()));
  state::Reader reader(payload);
  fresh.transfer_state(reader);
}

}  // namespace zorvane::simulation
