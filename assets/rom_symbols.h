// Choosing a symbol's ROM location among the several addresses a symbol text may give it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane::assets {

class SymbolMap;

// ROM space: bit 15 set (the LoROM window) and a bank below $7E (banks $7E/$7F are work RAM).
constexpr bool is_rom_space(uint32_t address) {
  return (address & 0x8000u) != 0 && (address & 0xFE0000u) < 0x7E0000u;
}

// The first address of `name`, in text order, that lies in ROM space; none when there is none.
std::optional<uint32_t> first_rom_address(const SymbolMap& symbols, const std::string& name);

}  // namespace zorvane::assets
