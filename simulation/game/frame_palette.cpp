// Colour memory of one game frame, rebuilt natively from the game's RAM: the base palette, the
// tunnel and thunder flashes of the video-frame interrupt, the OV edition's palette cycles, and
// the OV edition's palette-fade routines on their own schedules.
#include <array>
#include <cstdint>

#include "simulation/game/game_simulation.h"
#include "simulation/game/palette_flashes.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kTunnelFlashBelow = 0x33;
constexpr uint8_t kThunderFlashBelow = 5;

constexpr size_t kBasePaletteColours = 128;
constexpr size_t kRedTunnelColours = 32;
constexpr uint16_t kThunderFirstColour = 80;
constexpr size_t kThunderColours = 16;
constexpr size_t kCycleColours = 16;

constexpr uint64_t kPaletteFadeLimit = 5'000'000;

}  // namespace

uint8_t palette_random_step(std::array<uint8_t, 4>& random) {
  const uint8_t first = random[0];
  int borrow = 1;  // the first subtraction is r0 - r1 - 1
  const auto subtract_into = [&borrow](uint8_t& target, uint8_t from, uint8_t minus) {
    const int t = from - minus - borrow;
    target = static_cast<uint8_t>(t);
    borrow = t < 0 ? 1 : 0;
  };
  subtract_into(random[1], random[0], random[1]);
  subtract_into(random[2], random[1], random[2]);
  subtract_into(random[3], random[2], random[3]);
  subtract_into(random[0], random[3], first);
  return random[0];
}

int irq_palette_flashes(std::array<uint8_t, 4>& random, bool tunnel, bool background, bool step) {
  const auto draw = [&] { return step ? palette_random_step(random) : random[0]; };
  int flashes = 0;
  if (tunnel && draw() < kTunnelFlashBelow) flashes |= kRedTunnelFlash;
  if (background && draw() < kThunderFlashBelow) flashes |= kThunderFlash;
  return flashes;
}

void GameSimulation::apply_frame_palette() {
  copy_words_to_cgram(pal0palette_address, 0, kBasePaletteColours);

  const bool tunnel = flashtunnelon_address != 0 && redtunnel_address != 0 &&
                      map_vm.read_native_byte(flashtunnelon_address) != 0;
  const bool background = flashbg_address != 0 && thundercol_address != 0 &&
                          map_vm.read_native_byte(flashbg_address) != 0;
  if (rand_address != 0 && (tunnel || background)) {
    std::array<uint8_t, 4> random{};
    for (uint32_t i = 0; i < random.size(); ++i) {
      random[i] = map_vm.read_native_byte(rand_address + i);
    }
    const int flashes = irq_palette_flashes(random, tunnel, background, palette_flashes_use_rand);
    if (palette_flashes_use_rand) {
      for (uint32_t i = 0; i < random.size(); ++i) {
        map_vm.write_native_byte(rand_address + i, random[i]);
      }
    }
    if ((flashes & kRedTunnelFlash) != 0)
      copy_words_to_cgram(redtunnel_address, 0, kRedTunnelColours);
    if ((flashes & kThunderFlash) != 0) {
      copy_words_to_cgram(thundercol_address, kThunderFirstColour, kThunderColours);
    }
  }

  if (!ov_rom) return;
  const bool disabled = colortrip_address != 0 && map_vm.read_native_byte(colortrip_address) != 0;
  const auto read = [this](uint32_t address) { return map_vm.read_native_byte(address); };
  const auto write = [this](uint32_t address, uint8_t value) {
    map_vm.write_native_byte(address, value);
  };
  const auto load = [this](uint32_t first_colour, uint32_t table) {
    copy_words_to_cgram(table, static_cast<uint16_t>(first_colour), kCycleColours);
  };
  apply_ov_irq_palette_cycles(irq_palette_cycles, disabled, read, write, load);
  // The title's counter compares by the sign of 8-bit differences, which leaves counters from 130
  // on (191-255 among them) below both limits at once. They show the first table and count on,
  // the reading that keeps every table index in range.
  apply_ov_title_palette_cycle(title_palette_cycle, disabled, read, write, load);
}

uint64_t GameSimulation::run_ov_palette_fade_schedule() {
  if (!ov_rom) return 0;
  uint64_t instructions = 0;
  const auto run = [&](std::initializer_list<uint32_t> routines) {
    for (const uint32_t routine : routines) {
      instructions += run_routine(routine, kPaletteFadeLimit, true);
    }
  };
  // A counter byte that runs 0..last and then lets its routines run once.
  const auto every = [&](uint32_t counter, uint8_t last, std::initializer_list<uint32_t> routines) {
    const uint8_t value = map_vm.read_native_byte(counter);
    if (static_cast<int8_t>(value - last) >= 0) {
      map_vm.write_native_byte(counter, 0);
      run(routines);
    } else {
      map_vm.write_native_byte(counter, static_cast<uint8_t>(value + 1));
    }
  };

  run({palfadetopeldra_l_address, palfadetopeldrb_l_address, palfadetobrelm2_l_address,
       palfaderandom_l_address, palfadetotitle_l_address});
  every(tempval5_address, 3,
        {palfadetobrelmnite_l_address, palfadetonewspace1_l_address, palfadetonewspace2_l_address,
         palfadetonewspace3_l_address, palfadetonewspace4_l_address, palfadetonewspace5_l_address,
         palfadetoblack_l_address, palfadetovraq_l_address});
  every(tempval6_address, 10,
        {palfadetofxgreen_l_address, palfadetofxdes_l_address, palfadetofxpink_l_address,
         palfadetofxblue_l_address});
  return instructions;
}

}  // namespace zorvane::simulation
