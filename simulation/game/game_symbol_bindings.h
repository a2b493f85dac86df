// The table of the ROM and RAM names the simulation binds at construction: one row per address
// field of the host state, in binding order, with the lookup and the edition rule of each.
#pragma once

#include <cstdint>
#include <span>

#include "assets/symbol_map.h"

namespace zorvane::simulation {

class GameSimulation;

enum class SymbolNeed : uint8_t {
  kRequired,       // both editions; a missing name fails construction with its lookup's message
  kOptional,       // both editions; 0 when absent
  kOv,             // OV edition only, must be found ("Zorvane OV map 2 symbols are incomplete")
  kOvMayBeAbsent,  // OV edition only, 0 when absent
};

// Exactly one of the two fields is set; a 16-bit field keeps the low 16 bits of the address.
struct GameSymbolBinding {
  const char* name;
  assets::SymbolSpace space;  // kRam or kRom when required; kWorkRam, kRom or kCartridgeRam else
  SymbolNeed need;
  uint32_t GameSimulation::*field;
  uint16_t GameSimulation::*narrow_field;
};

// All 408 rows in binding order.
std::span<const GameSymbolBinding> game_symbol_bindings();

}  // namespace zorvane::simulation
