// The demo cartridge's two editions as the runtime gets them: the runtime images with their
// symbol maps, built from the cartridge the build assembled.
#pragma once

#include <string>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "tools/demo_resources/demo_cartridge.h"

namespace zorvane::testing {

struct DemoEdition {
  const char* name;
  assets::RomImage rom;
  assets::SymbolMap symbols;
};

inline DemoEdition retail_edition(const tools::demo::CartridgeBuild& build) {
  return {"retail", assets::RomImage(tools::demo::retail_runtime_image(build)),
          assets::SymbolMap::parse(tools::demo::retail_symbols(build))};
}

inline DemoEdition ov_edition(const tools::demo::CartridgeBuild& build) {
  return {"OV", assets::RomImage(tools::demo::ov_runtime_image(build)),
          assets::SymbolMap::parse(tools::demo::ov_symbols(build))};
}

// One edition of the cartridge the build assembled.
inline DemoEdition demo_edition(bool ov) {
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  return ov ? ov_edition(build) : retail_edition(build);
}

}  // namespace zorvane::testing
