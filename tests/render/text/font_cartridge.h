// A small synthetic cartridge with the text renderer's ROM data: a proportional font whose
// glyphs are solid 6 x 12 blocks (a few differ), scaled characters, messages and portraits.
#pragma once

#include <cstdint>
#include <string_view>

#include "tests/support/cartridge_kit.h"

namespace zorvane::render::text_test {

inline constexpr uint32_t kTranslation = 0x018000;   // "FONT0TRN": glyph index = code - 32
inline constexpr uint32_t kWidths = 0x018100;        // "FONT0WID"
inline constexpr uint32_t kGlyphs = 0x018200;        // "FONT0FON"
inline constexpr uint32_t kScaleChars = 0x028000;    // "MSCALECHARS"
inline constexpr uint32_t kFaces = 0x028800;         // "FACEDATA": two portraits
inline constexpr uint32_t kFacesAlt = 0x029000;      // "FACEDATA2" (OV edition only)
inline constexpr uint32_t kMessages = 0x038000;      // "PELLIOMSGS": bank $03
inline constexpr uint32_t kMessageTable = 0x038400;  // "MESSAGES"
inline constexpr uint32_t kMessage = 0x038200;       // message 1 (and 2: a duplicate entry)
inline constexpr uint32_t kOvMessage = 0x038300;
inline constexpr uint16_t kScaledText = 0x8100;  // at $038100
inline constexpr uint8_t kBlockWidth = 6;

// Rows of a glyph drawn as a diagonal: row r has only column r (r < 12).
inline constexpr char kDiagonalLetter = 'H';

inline void put_message(testing::CartridgeKit& kit, uint32_t address, uint8_t colour,
                        std::string_view text) {
  kit.byte(address, colour);
  for (size_t i = 0; i < text.size(); ++i) {
    kit.byte(address + 1 + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
  }
  kit.byte(address + 1 + static_cast<uint32_t>(text.size()), 0);
}

inline testing::CartridgeKit font_cartridge(bool ov_edition = false) {
  testing::CartridgeKit kit;
  for (uint32_t code = 32; code <= 126; ++code) {
    const uint32_t index = code - 32;
    kit.byte(kTranslation + index, static_cast<uint8_t>(index));
    uint8_t width = kBlockWidth;
    // The font's own colon and slash are wide blocks: the renderer must not use them.
    if (code == ':' || code == '/') width = 9;
    if (code == '#') width = 0;
    kit.byte(kWidths + index, width);
    for (uint32_t row = 0; row < 12; ++row) {
      const uint16_t bits = code == static_cast<uint32_t>(kDiagonalLetter)
                                ? static_cast<uint16_t>(0x8000U >> row)
                                : static_cast<uint16_t>(0xFF80);
      kit.word(kGlyphs + index * 24 + row * 2, bits);
    }
  }
  // Scaled characters: 1 solid, 2 a diagonal.
  for (uint32_t row = 0; row < 16; ++row) {
    kit.word(kScaleChars + row * 2, 0xFFFF);
    kit.word(kScaleChars + 32 + row * 2, static_cast<uint16_t>(0x8000U >> row));
  }
  kit.bytes(0x038100, {1, 1, 1, 1, 0});
  // Portrait p: plane 0 set in tile (column 1, row 2) only; the second set has plane 1 there.
  for (uint32_t p = 0; p < 2; ++p) {
    kit.byte(kFaces + p * 640 + 1 * 160 + 2 * 32, 0x80);  // pixel (8, 16), row 0 of the tile
    kit.byte(kFacesAlt + p * 640 + 1 * 160 + 2 * 32 + 1, 0x80);
  }
  put_message(kit, kMessage, 0x23, "AB CD EFG");
  put_message(kit, kOvMessage, 0x05, "ZZ");
  // Entry 0 and entry 1 name the same message (the lower number wins); entry 2 has bit 15
  // clear and is skipped.
  kit.words(kMessageTable, {(kMessage - 2) & 0xFFFF, (kMessage - 2) & 0xFFFF, 0x0100});
  kit.symbol("MSCALECHARS", kScaleChars)
      .symbol("PELLIOMSGS", kMessages)
      .symbol("FONT0WID", kWidths)
      .symbol("FONT0FON", 0x7E0000)  // a RAM address first: the ROM one is taken
      .symbol("FONT0FON", kGlyphs)
      .symbol("FONT0TRN", kTranslation)
      .symbol("FACEDATA", kFaces)
      .symbol("MESSAGES", kMessageTable);
  if (ov_edition) kit.symbol("FACEDATA2", kFacesAlt);
  return kit;
}

}  // namespace zorvane::render::text_test
