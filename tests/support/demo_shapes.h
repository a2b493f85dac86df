// Every model of the demo cartridge's edition, decoded as the runtime decodes it: the models of
// the map database's shape table, the boss models and the empty shape, each once; in the OV
// edition also the ship under each of the edition's colour overrides.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "assets/shape_decoder.h"
#include "tests/support/demo_editions.h"

namespace zorvane::testing {

inline std::vector<assets::Shape> demo_shapes(const DemoEdition& edition) {
  const assets::ShapeDecoder decoder(edition.rom, edition.symbols);
  std::vector<uint32_t> addresses;
  const uint32_t table = edition.symbols.require("SHAPES", assets::SymbolSpace::kRom, "missing: ");
  const uint32_t end = edition.symbols.require("ISTRATS", assets::SymbolSpace::kRom, "missing: ");
  for (uint32_t entry = table; entry < end; entry += 2)
    addresses.push_back(edition.rom.read16(entry));
  for (const char* name : {"VALGRITH", "VALGRITHCUBE", "NULLSHAPE"}) {
    addresses.push_back(edition.symbols.find(name).front());
  }
  std::vector<assets::Shape> shapes;
  std::set<uint32_t> seen;
  for (const uint32_t address : addresses) {
    if (!seen.insert(address).second) continue;
    shapes.push_back(decoder.decode(address, "SHAPE_" + std::to_string(address)));
  }
  for (const char* colours :
       {"NAN_C", "FIREBODY_C", "BLUELAVABODY_C", "STEALTH_C", "DASKELTEX_C"}) {
    const auto found = edition.symbols.first(colours, assets::SymbolSpace::kRom);
    if (!found) continue;  // the retail edition has none
    shapes.push_back(decoder.decode(addresses.front(), std::string("SHIP_") + colours,
                                    static_cast<uint16_t>(*found), 5));
  }
  return shapes;
}

}  // namespace zorvane::testing
