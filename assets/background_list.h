// The cartridge's background list: the map machine keeps its current background as an offset
// into the list ("BGLISTS"), so a named background is compared by its offset too.
#pragma once

#include <cstdint>
#include <string>

#include "assets/symbol_map.h"

namespace zorvane::assets {

// (name - "BGLISTS") as 16 bits when both exist in one bank, else 0. Never throws.
uint16_t background_list_offset(const SymbolMap& map, const std::string& name);

}  // namespace zorvane::assets
