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

}  // namespace zorvane::simulation
