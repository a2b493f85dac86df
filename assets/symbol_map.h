#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvane::assets {

// Where a caller accepts a symbol's address. The symbol texts give ROM and RAM locations in one
// list, so each lookup names the console address space it wants.
enum class SymbolSpace {
  kAny,           // the first address the text gives
  kRom,           // bit 15 set (the LoROM window) and a bank below $7E
  kWorkRam,       // below $10000 or in bank $7E
  kRam,           // below $10000, in banks $7E-$7F, or in bank $70 (cartridge RAM)
  kCartridgeRam,  // bank $70
  // The console bridge's ROM rule: bit 15 set and below $700000, so the upper halves of banks
  // $70-$7D (coprocessor and cartridge RAM in the bridge's map) never count as ROM.
  kRomBelowBank70,
  kBankZeroRom,  // bank $00, $8000-$FFFF: where the shape decoder's empty shape lives
};

constexpr bool in_symbol_space(uint32_t address, SymbolSpace space) {
  switch (space) {
    case SymbolSpace::kAny:
      return true;
    case SymbolSpace::kRom:
      return (address & 0x8000u) != 0 && (address & 0xFE0000u) < 0x7E0000u;
    case SymbolSpace::kWorkRam:
      return address < 0x10000u || (address & 0xFF0000u) == 0x7E0000u;
    case SymbolSpace::kRam:
      return address < 0x10000u || (address & 0xFE0000u) == 0x7E0000u ||
             (address & 0xFF0000u) == 0x700000u;
    case SymbolSpace::kCartridgeRam:
      return (address & 0xFF0000u) == 0x700000u;
    case SymbolSpace::kRomBelowBank70:
      return (address & 0x8000u) != 0 && address < 0x700000u;
    case SymbolSpace::kBankZeroRom:
      return address >= 0x008000u && address <= 0x00FFFFu;
  }
  return false;
}

// A name as the symbol map keeps it: upper-cased byte by byte (the map is case-insensitive).
std::string symbol_name(std::string_view name);

// The cartridge's symbol table: upper-cased name to every console address the text gives it,
// in text order. Which address a caller takes (ROM or RAM) is the caller's rule.
class SymbolMap {
 public:
  using Entries = std::unordered_map<std::string, std::vector<uint32_t>>;

  // Lines of "NAME $hex"; a line that does not fit is skipped, never an error.
  static SymbolMap parse(std::string_view text);
  static SymbolMap load(const std::filesystem::path& path);

  // Case-insensitive; an absent name gives one shared empty vector.
  const std::vector<uint32_t>& find(const std::string& name) const;
  bool contains(const std::string& name) const { return !find(name).empty(); }

  // The first address of `name`, in text order, that lies in `space`.
  std::optional<uint32_t> first(const std::string& name, SymbolSpace space) const;
  // As `first`, but a missing name throws std::runtime_error: `missing_message` + name.
  uint32_t require(const std::string& name, SymbolSpace space,
                   std::string_view missing_message) const;
  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
};

}  // namespace zorvane::assets
