// The OV demo with an extra entry in its background lists, so that the enhanced scenery has a
// ground to recognise: "BG_2_3B" (water under the enhanced ground), beside the demo's own
// "BG_1_2" (a space backdrop behind the flight). No map of the demo loads either, so a test shows
// one by writing its entry to "CURRENTBG".
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/support/demo_editions.h"

namespace zorvane::testing {

inline constexpr uint16_t kDemoDebrisBackground = 0x10;  // the demo's "BG_1_2"
inline constexpr uint16_t kDemoWaterBackground = 0x18;

inline const DemoEdition& demo_with_backgrounds() {
  static const DemoEdition demo = [] {
    const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
    const std::string plain = tools::demo::ov_symbols(build);
    const assets::SymbolMap demo_symbols = assets::SymbolMap::parse(plain);
    const uint32_t lists = demo_symbols.find("BGLISTS").front();
    if (demo_symbols.find("BG_1_2").front() != lists + kDemoDebrisBackground) {
      throw std::logic_error("the demo's BG_1_2 entry moved");
    }
    const auto line = [](const char* name, uint32_t address) {
      char text[64];
      std::snprintf(text, sizeof text, "%s $%06X\n", name, address);
      return std::string(text);
    };
    const std::string symbols = plain + line("BG_2_3B", lists + kDemoWaterBackground);
    return DemoEdition{"OV", assets::RomImage(tools::demo::ov_runtime_image(build)),
                       assets::SymbolMap::parse(symbols)};
  }();
  return demo;
}

}  // namespace zorvane::testing
