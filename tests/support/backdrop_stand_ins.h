// Stand-ins for the scenery tests: every background the backdrop rules name, in one background
// list, and small pictures in place of the 38 embedded backdrops and atlas masters.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "assets/background_list.h"
#include "assets/symbol_map.h"
#include "render/backdrops/enhanced_backdrop_library.h"
#include "tests/render/backdrops/test_bmp.h"

namespace zorvane::testing {

// The background list at $018000 and each named background 16 bytes further on, as a
// cartridge's symbol text would give them.
inline constexpr const char* kBackdropBackgroundSymbols =
    "BGLISTS $018000\n"
    "BG_1_1C $018010\nBG_1_2 $018020\nBG_6_3 $018030\nBG_3_4B $018040\nBG_1_4 $018050\n"
    "BG_5_1I $018060\nBG_2_3B $018070\nBG_SPECIAL $018080\nBG_2_2 $018090\nBG_3_5 $0180A0\n"
    "BG_5_4 $0180B0\nBG_TRAINING $0180C0\nBG_3_7C $0180D0\nBG_2_4 $0180E0\nBG_5_3 $0180F0\n"
    "BG_5_1E $018100\nBG_5_5 $018110\nBG_6_7C $018120\nBG_INTRO $018130\n"
    "BG_3_2 $018140\nBG_6_4 $018150\nBG_2_3A $018160\nBG_1_6A $018170\n";

// The backgrounds and VRAM3ADDR in work RAM.
inline const assets::SymbolMap& backdrop_symbols() {
  static const assets::SymbolMap symbols =
      assets::SymbolMap::parse(std::string(kBackdropBackgroundSymbols) + "VRAM3ADDR $7E0100\n");
  return symbols;
}

// The same cartridge without VRAM3ADDR: no reference palette to follow.
inline const assets::SymbolMap& backdrop_symbols_without_reference() {
  static const assets::SymbolMap symbols = assets::SymbolMap::parse(kBackdropBackgroundSymbols);
  return symbols;
}

// The map machine's current background when `name` shows: its offset into the list; 0 for
// none (an empty name).
inline uint32_t backdrop_background(const std::string& name) {
  return name.empty() ? 0 : assets::background_list_offset(backdrop_symbols(), name);
}

// 6 x 6 pictures for the resources 200-237, one gradient for all of them.
class BackdropPictures {
 public:
  BackdropPictures() {
    std::vector<uint8_t> rgb(6 * 6 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
    for (int id = 200; id <= 237; ++id) {
      files_[id] = render::Bmp{.width = 6, .height = 6, .rgb = rgb}.bytes();
    }
  }
  BackdropPictures(const BackdropPictures&) = delete;
  BackdropPictures& operator=(const BackdropPictures&) = delete;

  render::EnhancedBackdropLibrary::ResourceBytes provider() {
    return [this](int id) { return std::span<const uint8_t>(files_[id]); };
  }

 private:
  std::map<int, std::vector<uint8_t>> files_;
};

}  // namespace zorvane::testing
