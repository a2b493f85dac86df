// The enhanced edition's palette animations, described by the addresses of their symbols.
// Built from any name lookup, so the console bridge and the game simulation build the same
// records from their own symbol access.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zorvane::simulation {

struct IrqPaletteCycle {
  uint32_t fade_address = 0;         // work RAM byte: not 0 switches the cycle on
  uint32_t frame_address = 0;        // work RAM frame counter byte
  std::array<uint32_t, 8> tables{};  // 16-colour palettes shown in turn
  uint32_t frames_per_table = 0;
  uint32_t palette_start = 0;  // first colour index written
};

struct TitlePaletteCycle {
  uint32_t fade_address = 0;
  uint32_t frame_address = 0;
  std::array<uint32_t, 9> tables{};            // colours 16-31
  std::array<uint32_t, 9> alternate_tables{};  // colours 0-15
};

// `find` maps a symbol name (std::string) to its address, 0 when absent.
template <typename Find>
std::array<IrqPaletteCycle, 3> ov_irq_palette_cycles(Find&& find) {
  struct Prefix {
    const char* name;
    uint32_t frames_per_table;
    uint32_t palette_start;
  };
  constexpr std::array<Prefix, 3> kPrefixes = {
      {{"WATER", 2, 0x40}, {"SECTORK", 3, 0x40}, {"SUN", 2, 0x30}}};
  std::array<IrqPaletteCycle, 3> cycles{};
  for (std::size_t i = 0; i < kPrefixes.size(); ++i) {
    const std::string prefix = kPrefixes[i].name;
    IrqPaletteCycle& cycle = cycles[i];
    cycle.fade_address = find(prefix + "FADE");
    cycle.frame_address = find(prefix + "FRAME");
    for (std::size_t t = 0; t < cycle.tables.size(); ++t) {
      cycle.tables[t] = find(prefix + std::to_string(t + 1));
    }
    cycle.frames_per_table = kPrefixes[i].frames_per_table;
    cycle.palette_start = kPrefixes[i].palette_start;
  }
  return cycles;
}

template <typename Find>
TitlePaletteCycle ov_title_palette_cycle(Find&& find) {
  TitlePaletteCycle cycle;
  cycle.fade_address = find(std::string("TITLFADE"));
  cycle.frame_address = find(std::string("TITLFRAME"));
  for (std::size_t t = 0; t < cycle.tables.size(); ++t) {
    cycle.tables[t] = find("TITL" + std::to_string(t + 1));
    cycle.alternate_tables[t] = find("TITL0" + std::to_string(t + 1));
  }
  return cycle;
}

// Applying the cycles, once per displayed frame. `read` (uint32_t address) returns a work RAM
// byte, `write` (uint32_t address, uint8_t value) stores one, and `load` (uint32_t first colour,
// uint32_t table address) copies a 16-colour palette from the table into the colours from the
// first one on. The counters are compared as the cartridge does, by the sign of 8-bit differences.
namespace ov_palette_detail {

// The first k in 0..count-1 whose 8-bit difference frame - (k + 1) * frames is negative.
inline int first_negative_step(uint8_t frame, uint8_t frames, int count) {
  for (int k = 0; k < count; ++k) {
    const auto difference = static_cast<uint8_t>(frame - (k + 1) * frames);
    if ((difference & 0x80) != 0) return k;
  }
  return -1;
}

template <std::size_t N>
bool all_present(const std::array<uint32_t, N>& tables) {
  for (const uint32_t table : tables) {
    if (table == 0) return false;
  }
  return true;
}

}  // namespace ov_palette_detail

template <typename Read, typename Write, typename Load>
void apply_ov_irq_palette_cycles(const std::array<IrqPaletteCycle, 3>& cycles, bool suppressed,
                                 Read&& read, Write&& write, Load&& load) {
  if (suppressed) return;
  for (const IrqPaletteCycle& cycle : cycles) {
    if (cycle.fade_address == 0 || cycle.frame_address == 0) continue;
    if (read(cycle.fade_address) == 0 || !ov_palette_detail::all_present(cycle.tables)) continue;
    const uint8_t frame = read(cycle.frame_address);
    const int found = ov_palette_detail::first_negative_step(
        frame, static_cast<uint8_t>(cycle.frames_per_table), static_cast<int>(cycle.tables.size()));
    const std::size_t index = found < 0 ? 0 : static_cast<std::size_t>(found);
    const auto next = static_cast<uint8_t>(found < 0 ? 1 : frame + 1);
    load(cycle.palette_start, cycle.tables[index]);
    write(cycle.frame_address, next);
  }
}

template <typename Read, typename Write, typename Load>
void apply_ov_title_palette_cycle(const TitlePaletteCycle& cycle, bool suppressed, Read&& read,
                                  Write&& write, Load&& load) {
  if (suppressed || cycle.fade_address == 0 || cycle.frame_address == 0) return;
  if (read(cycle.fade_address) == 0) return;
  if (!ov_palette_detail::all_present(cycle.tables) ||
      !ov_palette_detail::all_present(cycle.alternate_tables)) {
    return;
  }
  const uint8_t frame = read(cycle.frame_address);
  // Tables 0-7 two frames each, then table 8 until frame 63 restarts the cycle.
  const int found = ov_palette_detail::first_negative_step(frame, 2, 8);
  std::size_t index = 0;
  uint8_t next = 1;
  if (found >= 0) {
    index = static_cast<std::size_t>(found);
    next = static_cast<uint8_t>(frame + 1);
  } else if ((static_cast<uint8_t>(frame - 63) & 0x80) != 0) {
    index = 8;
    next = static_cast<uint8_t>(frame + 1);
  }
  load(uint32_t{16}, cycle.tables[index]);
  load(uint32_t{0}, cycle.alternate_tables[index]);
  write(cycle.frame_address, next);
}

}  // namespace zorvane::simulation
