/*
 * Fills the three 256-entry trig tables from the ROM, resolving all their symbols before the first
 * read and replacing the live tables only at the end.
 */
#include "simulation/math/trig_tables.h"

#include <string_view>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"

namespace zorvane::simulation {

void TrigTables::load(const assets::RomImage& rom, const assets::SymbolMap& symbols) {
  constexpr auto kRom = assets::SymbolSpace::kRom;
  constexpr std::string_view kMissing = "missing ROM symbol: ";
  const uint32_t sine8 = symbols.require("SINTAB", kRom, kMissing);
  const uint32_t cosine8 = symbols.require("COSTAB", kRom, kMissing);
  const uint32_t sine16 = symbols.require("SINTAB16", kRom, kMissing);
  TrigTables loaded;
  // Bytes are reinterpreted as signed, so 0xFF becomes -1; the 16-bit entries lie two bytes apart.
  for (uint32_t i = 0; i < 256; ++i) {
    loaded.sine8_[i] = static_cast<int8_t>(rom.read8(sine8 + i));
    loaded.cosine8_[i] = static_cast<int8_t>(rom.read8(cosine8 + i));
    loaded.sine16_[i] = rom.read_i16(sine16 + 2 * i);
  }
  *this = loaded;
}

}  // namespace zorvane::simulation
