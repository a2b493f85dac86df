// Binding a record's address fields from the symbol map in one table-driven pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assets/symbol_map.h"

namespace zorvane::assets {

// One field of `Record` bound to one name in one address space. Narrower fields (16-bit
// addresses, for instance) keep the low bits of the address.
template <typename Record, typename Field = uint32_t>
struct SymbolField {
  const char* name;
  SymbolSpace space;
  Field Record::*field;
};

// Fills `out` from `table`, keeping a field's default when its name has no address in the
// field's space; returns the names not found, in table order, for the caller's trace line.
template <typename Record, typename Field, std::size_t N>
std::vector<std::string> bind_symbols(const SymbolMap& symbols,
                                      const SymbolField<Record, Field> (&table)[N], Record& out) {
  std::vector<std::string> missing;
  for (const SymbolField<Record, Field>& entry : table) {
    if (const std::optional<uint32_t> address = symbols.first(entry.name, entry.space)) {
      out.*entry.field = static_cast<Field>(*address);
    } else {
      missing.emplace_back(entry.name);
    }
  }
  return missing;
}

}  // namespace zorvane::assets
