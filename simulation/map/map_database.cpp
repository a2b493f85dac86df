#include "simulation/map/map_database.h"

#include <stdexcept>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"

namespace zorvane::simulation {

namespace {

uint32_t rom_symbol(const assets::SymbolMap& symbols, const std::string& name) {
  if (const std::optional<uint32_t> address = first_rom_address(symbols, name)) {
    return *address;
  }
  throw std::runtime_error("missing ROM symbol: " + name);
}

}  // namespace

std::optional<uint32_t> first_rom_address(const assets::SymbolMap& symbols,
                                          const std::string& name) {
  for (const uint32_t address : symbols.find(name)) {
    if ((address & 0x8000U) != 0 && ((address >> 16) & 0xFFU) < 0x7EU) {
      return address;
    }
  }
  return std::nullopt;
}

MapDatabase::MapDatabase(const assets::RomImage& rom, const assets::SymbolMap& symbols)
    : MapDatabase(rom, rom_symbol(symbols, "SHAPES"), rom_symbol(symbols, "ISTRATS")) {}

MapDatabase::MapDatabase(const assets::RomImage& rom, uint32_t shapes, uint32_t strategies)
    : rom_(&rom), shapes_(shapes), strategies_(strategies) {}

uint16_t MapDatabase::shape(uint8_t index) const {
  return rom_->read16(shapes_ + 2U * index);
}

StrategyEntry MapDatabase::strategy(uint8_t index) const {
  const uint32_t entry = strategies_ + 4U * index;
  return {static_cast<uint32_t>(rom_->read16(entry) | (rom_->read8(entry + 2) << 16)),
          rom_->read8(entry + 3)};
}

}  // namespace zorvane::simulation
