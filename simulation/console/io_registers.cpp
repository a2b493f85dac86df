// The intercepted console registers: small exact models of the registers the cartridge's
// routines use, with no timing (every register takes effect at once).
#include <algorithm>
#include <utility>

#include "simulation/console/bridge_impl.h"

namespace zorvane::simulation {
namespace {

constexpr char kMsuIdentity[] = "S-MSU1";  // $2002-$2007

// The console's general-purpose DMA transfer patterns: destination register offsets per mode.
constexpr std::array<std::array<uint8_t, 4>, 8> kDmaPatterns = {{
    {0, 0, 0, 0},
    {0, 1, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 1, 1},
    {0, 1, 2, 3},
    {0, 1, 0, 1},
    {0, 0, 0, 0},
    {0, 0, 1, 1},
}};
constexpr std::array<uint8_t, 8> kDmaPatternLengths = {1, 2, 2, 4, 4, 4, 2, 4};

bool in_range(uint16_t reg, uint16_t first, uint16_t last) {
  return reg >= first && reg <= last;
}

}  // namespace

bool Wdc65816::Impl::is_io_device_address(void*, uint32_t address) {
  const auto reg = static_cast<uint16_t>(address);
  return in_range(reg, 0x2000, 0x2007) || in_range(reg, 0x2100, 0x2143) ||
         in_range(reg, 0x2180, 0x2183) || in_range(reg, 0x3000, 0x32FF) ||
         in_range(reg, 0x4202, 0x4206) || in_range(reg, 0x420B, 0x420C) ||
         in_range(reg, 0x4214, 0x421F) || in_range(reg, 0x4300, 0x437F);
}

bool Wdc65816::Impl::read_io(void* context, uint32_t address, uint8_t* byte, uint32_t) {
  auto* self = static_cast<Impl*>(context);
  uint8_t scratch = 0;
  // An unanswered read leaves the open-bus byte in place.
  if (const uint8_t* answer = self->answer_read(static_cast<uint16_t>(address), scratch)) {
    *byte = *answer;
  }
  return true;
}

bool Wdc65816::Impl::write_io(void* context, uint32_t address, uint8_t* byte, uint32_t) {
  static_cast<Impl*>(context)->apply_write(static_cast<uint16_t>(address), *byte);
  return true;
}

void Wdc65816::Impl::irq_taken(void*, uint32_t) {}

// Returns the answering byte, or null for a read the console leaves to the open bus. Computed
// answers go through `scratch`.
uint8_t* Wdc65816::Impl::answer_read(uint16_t reg, uint8_t& scratch) {
  const auto computed = [&scratch](uint32_t value) {
    scratch = static_cast<uint8_t>(value);
    return &scratch;
  };
  if (in_range(reg, 0x2000, 0x2007)) {
    if (reg == 0x2000) return computed(2);
    if (reg == 0x2001) return computed(0);
    return computed(static_cast<uint8_t>(kMsuIdentity[reg - 0x2002]));
  }
  switch (reg) {
    case 0x2137:  // latching the counters resets both read flip-flops
      counter_flip_flop_213c = false;
      counter_flip_flop_213d = false;
      return nullptr;
    case 0x213C: {  // horizontal counter: a fixed pair of bytes
      const bool high = std::exchange(counter_flip_flop_213c, !counter_flip_flop_213c);
      return computed(high ? 0 : 0x5F);
    }
    case 0x213D: {  // vertical counter: its low byte is the work RAM byte at DMATEMP
      const bool high = std::exchange(counter_flip_flop_213d, !counter_flip_flop_213d);
      return computed(high ? 0 : work_ram[sym.dmatemp & 0xFFFF]);
    }
    case 0x2180: {
      const uint8_t value = work_ram[wram_port_address];
      wram_port_address = (wram_port_address + 1) & 0x1FFFF;
      return computed(value);
    }
    case 0x2181:
    case 0x2182:
    case 0x2183:
      return computed(wram_port_address >> (8 * (reg - 0x2181)));
    case 0x4214:
    case 0x4215:
      return computed(quotient >> (8 * (reg - 0x4214)));
    case 0x4216:
    case 0x4217:
      return computed(product_or_remainder >> (8 * (reg - 0x4216)));
    default:
      break;
  }
  if (in_range(reg, 0x2100, 0x213F)) return &ppu_shadow[reg - 0x2100];
  if (in_range(reg, 0x2140, 0x2143)) return &sound_ports[reg - 0x2140];
  if (in_range(reg, 0x3000, 0x32FF)) return &coprocessor_registers[reg - 0x3000];
  if (in_range(reg, 0x4218, 0x421F)) return &joypad[reg - 0x4218];
  if (in_range(reg, 0x4300, 0x437F)) return &dma_registers[reg - 0x4300];
  return nullptr;
}

void Wdc65816::Impl::apply_write(uint16_t reg, uint8_t value) {
  if (in_range(reg, 0x2000, 0x2007)) {
    msu_registers[reg - 0x2000] = value;
    if (reg >= 0x2004) msu_writes.push_back({reg, value, sound_clock_offset});
  } else if (in_range(reg, 0x2100, 0x213F)) {
    write_ppu(reg, value);
  } else if (in_range(reg, 0x2140, 0x2143)) {
    write_sound_port(static_cast<uint8_t>(reg - 0x2140), value);
  } else if (reg == 0x2180) {
    write_wram_port(value);
  } else if (in_range(reg, 0x2181, 0x2182)) {
    const uint32_t shift = 8 * (reg - 0x2181);
    wram_port_address = (wram_port_address & ~(0xFFu << shift)) | (uint32_t{value} << shift);
  } else if (reg == 0x2183) {
    wram_port_address = (wram_port_address & 0xFFFF) | (uint32_t{value & 1u} << 16);
  } else if (in_range(reg, 0x3000, 0x32FF)) {
    coprocessor_registers[reg - 0x3000] = value;
    // $301F is R15's high byte: writing it starts the coprocessor at the launch address.
    if (reg == 0x301F) launch_voxtel();
  } else if (reg == 0x4202) {
    multiplicand = value;
  } else if (reg == 0x4203) {
    product_or_remainder = static_cast<uint16_t>(multiplicand * value);
  } else if (reg == 0x4204) {
    dividend = static_cast<uint16_t>((dividend & 0xFF00) | value);
  } else if (reg == 0x4205) {
    dividend = static_cast<uint16_t>((dividend & 0x00FF) | (value << 8));
  } else if (reg == 0x4206) {
    quotient = value != 0 ? static_cast<uint16_t>(dividend / value) : 0xFFFF;
    product_or_remainder = value != 0 ? static_cast<uint16_t>(dividend % value) : dividend;
  } else if (reg == 0x420B) {
    run_dma(value);
  } else if (in_range(reg, 0x4218, 0x421F)) {
    joypad[reg - 0x4218] = value;
  } else if (in_range(reg, 0x4300, 0x437F)) {
    dma_registers[reg - 0x4300] = value;
  }
}

void Wdc65816::Impl::write_wram_port(uint8_t value) {
  work_ram[wram_port_address] = value;
  wram_port_address = (wram_port_address + 1) & 0x1FFFF;
}

// The sound processor is not emulated here. Its boot handshake is: $FF to port 0 starts an
// upload, during which the ports echo what the game writes, and 0 to ports 1, 2 and 3 in a row
// ends it. Outside an upload the ports show the audio engine's values once it supplies them.
void Wdc65816::Impl::write_sound_port(uint8_t port, uint8_t value) {
  if (port == 0 && value == 0xFF && !upload_active) {
    sound_ports = {0xAA, 0xBB, 0, 0};
    upload_active = true;
    ++upload_generation;
    upload_end_state = 0;
  } else if (upload_active) {
    sound_ports[port] = value;
    switch (port) {
      case 1:
        if (value == 0) upload_end_state = 1;
        break;
      case 2:
        upload_end_state = (upload_end_state == 1 && value == 0) ? 2 : 0;
        break;
      case 3:
        if (upload_end_state == 2 && value == 0) upload_active = false;
        upload_end_state = 0;
        break;
      default:
        upload_end_state = 0;
        break;
    }
  } else if (!host_supplies_ports) {
    sound_ports[port] = value;
  }
  apu_writes.push_back({port, value, sound_clock_offset});
}

void Wdc65816::Impl::run_dma(uint8_t channels) {
  for (uint32_t channel = 0; channel < 8; ++channel) {
    if ((channels & (1u << channel)) == 0) continue;
    uint8_t* regs = &dma_registers[16 * channel];
    const uint8_t control = regs[0];
    const uint8_t destination = regs[1];
    uint32_t source = regs[2] | (regs[3] << 8) | (uint32_t{regs[4]} << 16);
    const uint32_t count = (regs[5] | (regs[6] << 8)) != 0 ? (regs[5] | (regs[6] << 8)) : 0x10000;
    const int32_t step = (control & 0x08) != 0 ? 0 : (control & 0x10) != 0 ? -1 : 1;
    if ((control & 0x80) != 0) {
      // Picture unit to memory: nothing is read back, only the address moves.
      source = (source + static_cast<uint32_t>(step) * count) & 0xFFFFFF;
    } else {
      const uint32_t mode = control & 7;
      for (uint32_t j = 0; j < count; ++j) {
        const uint16_t target = static_cast<uint16_t>(
            0x2100 + destination + kDmaPatterns[mode][j % kDmaPatternLengths[mode]]);
        const uint8_t value = read8(source);
        if (in_range(target, 0x2100, 0x213F)) {
          write_ppu(target, value);
        } else if (target == 0x2180) {
          write_wram_port(value);
        }
        source = (source + static_cast<uint32_t>(step)) & 0xFFFFFF;
      }
    }
    regs[2] = static_cast<uint8_t>(source);
    regs[3] = static_cast<uint8_t>(source >> 8);
    regs[5] = 0;
    regs[6] = 0;
  }
}

std::vector<ApuPortWrite> Wdc65816::take_apu_port_writes() {
  return std::exchange(impl_->apu_writes, {});
}

std::vector<MsuRegisterWrite> Wdc65816::take_msu_register_writes() {
  return std::exchange(impl_->msu_writes, {});
}

void Wdc65816::set_apu_clock_offset(uint32_t clock) {
  impl_->sound_clock_offset = clock;
}

void Wdc65816::set_apu_output_ports(const std::array<uint8_t, 4>& ports) {
  impl_->host_supplies_ports = true;
  if (!impl_->upload_active) impl_->sound_ports = ports;
}

uint64_t Wdc65816::apu_upload_generation() const {
  return impl_->upload_generation;
}

}  // namespace zorvane::simulation
