// The OV demo with two extra entries in its background lists, so that the enhanced scenery has
// a background to recognise: "BG_2_3B" (water under the enhanced ground) and "BG_1_2" (a space
// backdrop behind the flight). The demo itself never names a background, so a test shows one by
// writing its entry to "CURRENTBG".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/demo_editions.h"

namespace zorvane::testing {

inline constexpr uint16_t kDemoWaterBackground = 0x10;
inline constexpr uint16_t kDemoDebrisBackground = 0x18;

inline const DemoEdition& demo_with_backgrounds() {
  static const DemoEdition demo = [] {
    const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
    const std::string plain = tools::demo::ov_symbols(build);
    const uint32_t lists = assets::SymbolMap::parse(plain).find("BGLISTS").front();
    const auto line = [](const char* name, uint32_t address) {
      char text[64];
      std::snprintf(text, sizeof text, "%s $%06X\n", name, address);
      return std::string(text);
    };
    const std::string symbols = plain + line("BG_2_3B", lists + kDemoWaterBackground) +
                                line("BG_1_2", lists + kDemoDebrisBackground);
    return DemoEdition{"OV", assets::RomImage(tools::demo::ov_runtime_image(build)),
                       assets::SymbolMap::parse(symbols)};
  }();
  return demo;
}

}  // namespace zorvane::testing
