/*
 * Walks a symbol's addresses in the map's order and stops at the first one in ROM space.
 */
#include "assets/rom_symbols.h"

#include "assets/symbol_map.h"

namespace zorvane::assets {

std::optional<uint32_t> first_rom_address(const SymbolMap& symbols, const std::string& name) {
  for (const uint32_t address : symbols.find(name)) {
    if (is_rom_space(address)) return address;
  }
  return std::nullopt;
}

}  // namespace zorvane::assets
