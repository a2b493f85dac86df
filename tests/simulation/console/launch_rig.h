// A cartridge for coprocessor launches: a 65C816 routine that writes the launch registers, every
// launchable routine name at its own address, the coprocessor RAM variables, a small font and
// room for texts and wipe scripts in bank $03.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/simulation/console/bridge_rig.h"

namespace zorvane::simulation::bridge_test {

inline constexpr uint32_t kLauncher = 0x008000;
inline constexpr uint32_t kLaunchTarget = 0x7E1000;  // bank, low, high of the next launch
inline constexpr uint32_t kVoxtelRam = 0x700000;
inline constexpr uint16_t kBitmap = 0x0400;  // "BITMAP1" offset
inline constexpr uint32_t kFontTranslate = 0x028000;
inline constexpr uint32_t kFontWidths = 0x028100;
inline constexpr uint32_t kFontRows = 0x028200;
inline constexpr uint32_t kTextBank = 0x038000;  // "FONTDATA" and "MWINBASE"
inline constexpr uint8_t kWideGlyph = 36;        // '#': 50 pixels wide
inline constexpr uint8_t kEmptyGlyph = 37;       // every other character: no width

// Coprocessor RAM and work RAM variables at fixed offsets.
inline const std::vector<std::pair<std::string, uint32_t>>& launch_variables() {
  static const std::vector<std::pair<std::string, uint32_t>> variables = {
      {"BITMAP1", kVoxtelRam + kBitmap},
      {"M_X1", 0x700010},
      {"M_Y1", 0x700012},
      {"M_Z1", 0x700014},
      {"M_XP2", 0x700016},
      {"M_TXTDATA", 0x700018},
      {"M_TEXTRIGHTCLIP", 0x70001A},
      {"M_TEXTCOLOUR", 0x70001C},
      {"M_TOTALCHARS", 0x70001E},
      {"M_LASTCHAR", 0x700020},
      {"M_CLRBITMAPS", 0x700022},
      {"M_ENDDATA", 0x700024},
      {"M_ENDDATABNK", 0x700026},
      {"M_DECADDR", 0x700028},
      {"M_DECEND", 0x70002A},
      {"M_DECOFFSET", 0x70002C},
      {"M_WINWBGLOG", 0x70002E},
      {"M_WINTABPTR", 0x700030},
      {"M_SHAPEPTR", 0x700032},
      {"M_BIGX", 0x700034},
      {"M_BIGY", 0x700036},
      {"M_BIGZ", 0x700038},
      {"M_ROTX", 0x70003A},
      {"M_ROTY", 0x70003C},
      {"M_ROTZ", 0x70003E},
      {"M_VANISHX", 0x700040},
      {"M_VANISHY", 0x700042},
      {"M_FRAMENUM", 0x700044},
      {"M_COLFRAME", 0x700046},
      {"M_WINBUF", 0x706000},
      {"M_WINBUF2", 0x706200},
      {"MSG_COUNT1", 0x7E0100},
      {"MSG_COUNT2", 0x7E0101},
      {"MSG_COUNT12", 0x7E0102},
      {"MSG_COUNT22", 0x7E0103},
  };
  return variables;
}

inline uint32_t variable(const std::string& name) {
  for (const auto& [known, address] : launch_variables()) {
    if (known == name) return address;
  }
  return 0;
}

// The routines a launch can name, each at its own ROM address in bank $01.
inline const std::vector<std::string>& launch_routines() {
  static const std::vector<std::string> routines = {
      "MROTPLANET",       "MNOGRAD",          "MTUNNELGRAD",    "MWIBBLETUNNEL",  "MWATER",
      "MBHOLE",           "MNOISE",           "MOSC",           "MLACED",         "MZIGZAG",
      "MCALLARCTAN16",    "MINITDUST",        "MCROTWMATZXY16", "MWMATROTP16",    "MCLRMAPSCREEN",
      "MCLRKESTOVSCREEN", "MDECCLEAR",        "MCLRBITMAPS2",   "MCLRBITMAPS3",   "MDRAWSPRITE32",
      "MUSPRITE",         "MDRAWSPHERE",      "MPRINTSTR",      "MGPRINTSTR",     "MDORLDIVU3115",
      "MCALCPERC",        "MPRTPERC",         "MPRT2ZEROS",     "MSHOWPERCGRAPH", "MBUMWIPE",
      "MPRTDECSTOP",      "MPRINTCLIPPEDSTR", "MFPRINTSTR",     "MSPRINTSTR",     "MSHOWTEAMMATE",
      "MSHOWTEAMMATE2",   "MCOPYFACE",        "MCOPYFACE2",     "MCALC_CIRCLE",   "MALLROTZSORT",
      "MDO_3D_DISPLAY",   "MSHOWGRID",        "MSHOWOBJ3",      "MDECRUNCH",
  };
  return routines;
}

inline uint32_t routine(const std::string& name) {
  const auto& names = launch_routines();
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? 0 : 0x018000 + 0x10 * static_cast<uint32_t>(it - names.begin());
}

// Glyph numbers: digits 0-9, letters 10-35, '#' the wide glyph. Letters are solid 6 by 12
// blocks; digit d is a left column with a full row d, so a drawn digit can be told apart.
inline uint8_t glyph_of(char character) {
  if (character >= '0' && character <= '9') return static_cast<uint8_t>(character - '0');
  if (character >= 'A' && character <= 'Z') return static_cast<uint8_t>(character - 'A' + 10);
  return character == '#' ? kWideGlyph : kEmptyGlyph;
}

inline testing::CartridgeKit launch_kit(const std::set<std::string>& omitted = {}) {
  testing::CartridgeKit kit;
  place(kit, kLauncher,
        "LDA $7E1000\nSTA $3034\nLDA $7E1001\nSTA $301E\nLDA $7E1002\nSTA $301F\nRTL");
  for (const std::string& name : launch_routines()) {
    if (!omitted.contains(name)) kit.symbol(name, routine(name));
  }
  for (const auto& [name, address] : launch_variables()) {
    if (!omitted.contains(name)) kit.symbol(name, address);
  }
  if (!omitted.contains("FONT0TRN")) kit.symbol("FONT0TRN", kFontTranslate);
  kit.symbol("FONT0WID", kFontWidths).symbol("FONT0FON", kFontRows);
  kit.symbol("FONTDATA", kTextBank).symbol("MWINBASE", kTextBank);
  for (int c = 32; c < 128; ++c) {
    kit.byte(kFontTranslate + c - 32, glyph_of(static_cast<char>(c)));
  }
  for (uint8_t glyph = 0; glyph <= kEmptyGlyph; ++glyph) {
    const uint8_t width = glyph < 36 ? 6 : (glyph == kWideGlyph ? 50 : 0);
    kit.byte(kFontWidths + glyph, width);
    for (uint32_t row = 0; row < 12; ++row) {
      uint16_t bits = glyph == kWideGlyph ? 0xFFFF : 0xFC00;
      if (glyph < 10) bits = row == glyph ? 0xFFFE : 0x8000;
      kit.word(kFontRows + glyph * 24u + 2 * row, bits);
    }
  }
  return kit;
}

// A text in the text bank: its colour byte, then the characters and the 0 end byte.
inline void place_text(testing::CartridgeKit& kit, uint16_t pointer, uint8_t colour,
                       const std::string& text) {
  const uint32_t start = (kTextBank & 0xFF0000) | pointer;
  kit.byte(start, colour);
  for (std::size_t i = 0; i < text.size(); ++i) {
    kit.byte(start + 1 + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
  }
  kit.byte(start + 1 + static_cast<uint32_t>(text.size()), 0);
}

// Starts the coprocessor at `address` the way the game does: bank, R15 low, then R15 high.
inline void launch(Wdc65816& bridge, uint32_t address) {
  bridge.write8(kLaunchTarget, static_cast<uint8_t>(address >> 16));
  bridge.write8(kLaunchTarget + 1, static_cast<uint8_t>(address));
  bridge.write8(kLaunchTarget + 2, static_cast<uint8_t>(address >> 8));
  Wdc65816Registers registers = small_registers();
  bridge.call_long(kLauncher, registers, 100, false);
}

inline void launch(Wdc65816& bridge, const std::string& name) {
  launch(bridge, routine(name));
}

inline uint16_t voxtel_word(const Wdc65816& bridge, const std::string& name) {
  return bridge.peek_ram16(variable(name)).value_or(0xDEAD);
}

inline void set_voxtel_word(Wdc65816& bridge, const std::string& name, uint16_t value) {
  bridge.write16(variable(name), value);
}

// The 4-bit colour of a bitmap pixel, reading coprocessor RAM offsets through `read`.
template <typename Read>
uint8_t pixel_with(Read read, int x, int y) {
  const uint32_t row = kBitmap + ((x >> 3) * 24 + (y >> 3)) * 32 + (y & 7) * 2;
  const int bit = 7 - (x & 7);
  uint8_t colour = 0;
  const uint32_t planes[] = {0, 1, 16, 17};
  for (int plane = 0; plane < 4; ++plane) {
    colour |= static_cast<uint8_t>(((read(row + planes[plane]) >> bit) & 1) << plane);
  }
  return colour;
}

inline uint8_t pixel(const Wdc65816& bridge, int x, int y) {
  return pixel_with(
      [&bridge](uint32_t offset) { return bridge.peek_ram8(kVoxtelRam + offset).value_or(0); }, x,
      y);
}

// Pixels of the whole 224 by 192 bitmap that are not 0.
inline int coloured_pixels(const Wdc65816& bridge) {
  int count = 0;
  for (int x = 0; x < 224; ++x) {
    for (int y = 0; y < 192; ++y) count += pixel(bridge, x, y) != 0 ? 1 : 0;
  }
  return count;
}

}  // namespace zorvane::simulation::bridge_test
