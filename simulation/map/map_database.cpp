/*
 * Resolves the index bytes of spawn records against two ROM tables. The table addresses are fixed
 * at construction, while each lookup reads the image through an unowned pointer, so the image must
 * outlive the database.
 */
#include "simulation/map/map_database.h"

#include "assets/rom_image.h"
#include "assets/symbol_map.h"

namespace zorvane::simulation {

namespace {

uint32_t rom_symbol(const assets::SymbolMap& symbols, const char* name) {
  return symbols.require(name, assets::SymbolSpace::kRom, "missing ROM symbol: ");
}

}  // namespace

MapDatabase::MapDatabase(const assets::RomImage& rom, const assets::SymbolMap& symbols)
    : MapDatabase(rom, rom_symbol(symbols, "SHAPES"), rom_symbol(symbols, "ISTRATS")) {}

MapDatabase::MapDatabase(const assets::RomImage& rom, uint32_t shapes, uint32_t strategies)
    : rom_(&rom), shapes_(shapes), strategies_(strategies) {}

uint16_t MapDatabase::shape(uint8_t index) const {
  return rom_->read16(shapes_ + 2U * index);
}

StrategyEntry MapDatabase::strategy(uint8_t index) const {
  // Four bytes an entry: index 3 reads its address at +12 to +14 and its shape at +15.
  const uint32_t entry = strategies_ + 4U * index;
  return {static_cast<uint32_t>(rom_->read16(entry) | (rom_->read8(entry + 2) << 16)),
          rom_->read8(entry + 3)};
}

}  // namespace zorvane::simulation
