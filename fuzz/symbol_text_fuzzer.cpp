// Symbol texts: any text parses (lines that do not fit are skipped), and the lookups of every
// address space answer for every name it holds.
#include <string_view>

#include "assets/symbol_map.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    const std::string_view text = "GAMEFRAME\t$7e0123\ngunx $12cb\nGUNX $12CC\nSINTAB $028000\r\n";
    return std::vector<zorvane::fuzz::Bytes>{{text.begin(), text.end()}};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zorvane::assets::SymbolSpace;
  const auto symbols = zorvane::assets::SymbolMap::parse(
      std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [name, addresses] : symbols.entries()) {
    zorvane::fuzz::require(!addresses.empty(), "a name without an address");
    for (const SymbolSpace space : {SymbolSpace::kAny, SymbolSpace::kRom, SymbolSpace::kWorkRam,
                                    SymbolSpace::kRam, SymbolSpace::kCartridgeRam}) {
      if (const auto address = symbols.first(name, space)) {
        zorvane::fuzz::require(zorvane::assets::in_symbol_space(*address, space),
                               "a lookup answered outside its space");
      }
    }
  }
  return 0;
}
