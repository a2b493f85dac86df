// The simulation's symbol lookups: one address space each, the first acceptable address of the
// name in the symbol text's order.
#include <optional>
#include <stdexcept>

#include "assets/symbol_map.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

using assets::SymbolSpace;

uint32_t GameSimulation::ram_symbol(const std::string& name) const {
  if (const std::optional<uint32_t> address = symbols->first(name, SymbolSpace::kRam)) {
    return *address;
  }
  // Some cartridge revisions spell these two variables differently.
  const std::string upper = assets::symbol_name(name);
  const char* alternative = upper == "SPECWEPCNT"   ? "SPECWEPCNTONE"
                            : upper == "M_SHIELDUP" ? "SHIELDUP"
                                                    : nullptr;
  if (alternative != nullptr) {
    if (const std::optional<uint32_t> address = symbols->first(alternative, SymbolSpace::kRam)) {
      return *address;
    }
  }
  throw std::runtime_error("missing game RAM symbol: " + name);
}

uint32_t GameSimulation::rom_symbol(const std::string& name) const {
  return symbols->require(name, SymbolSpace::kRom, "missing game ROM symbol: ");
}

uint32_t GameSimulation::optional_ram_symbol(const std::string& name) const {
  return symbols->first(name, SymbolSpace::kWorkRam).value_or(0);
}

uint32_t GameSimulation::optional_rom_symbol(const std::string& name) const {
  return symbols->first(name, SymbolSpace::kRom).value_or(0);
}

uint32_t GameSimulation::optional_cartridge_ram_symbol(const std::string& name) const {
  return symbols->first(name, SymbolSpace::kCartridgeRam).value_or(0);
}

}  // namespace zorvane::simulation
