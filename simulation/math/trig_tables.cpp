#include "simulation/math/trig_tables.h"

#include <stdexcept>
#include <string>

#include "assets/rom_image.h"
#include "assets/rom_symbols.h"
#include "assets/symbol_map.h"

namespace zorvane::simulation {

namespace {

uint32_t required_rom_address(const assets::SymbolMap& symbols, const std::string& name) {
  const auto address = assets::first_rom_address(symbols, name);
  if (!address) throw std::runtime_error("missing ROM symbol: " + name);
  return *address;
}

}  // namespace

void TrigTables::load(const assets::RomImage& rom, const assets::SymbolMap& symbols) {
  const uint32_t sine8 = required_rom_address(symbols, "SINTAB");
  const uint32_t cosine8 = required_rom_address(symbols, "COSTAB");
  const uint32_t sine16 = required_rom_address(symbols, "SINTAB16");
  TrigTables loaded;
  for (uint32_t i = 0; i < 256; ++i) {
    loaded.sine8_[i] = static_cast<int8_t>(rom.read8(sine8 + i));
    loaded.cosine8_[i] = static_cast<int8_t>(rom.read8(cosine8 + i));
    loaded.sine16_[i] = rom.read_i16(sine16 + 2 * i);
  }
  *this = loaded;
}

}  // namespace zorvane::simulation
