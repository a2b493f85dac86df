// The menu strings: the cartridge font with its hand-drawn colon and slash, the translated path,
// menu font mode with drawn accents, and plain Unicode text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/text/scaled_text_renderer.h"
#include "tests/render/text/font_cartridge.h"

namespace zorvane::render {
namespace {

using namespace text_test;
using Pixels = std::vector<std::pair<int, int>>;

// Added to the colour: colour 1 is stored as 17, which set_pixels can tell from the blank 0.
constexpr uint8_t kPalette = 16;

// The default initialisers run in the order of declaration, and each uses the member above it, so
// the order must stay.
struct Fixture {
  testing::CartridgeKit kit = font_cartridge();
  assets::RomImage rom = kit.rom();
  ScaledTextRenderer text{rom, kit.symbols()};
};

Framebuffer canvas() {
  return Framebuffer(256, 224, 1);
}

// Lists pixels row by row, whatever order they were drawn in. Two pictures can therefore be
// compared directly, but a list put together with join() needs an unordered comparison. Colours
// are not compared.
Pixels set_pixels(const Framebuffer& f) {
  Pixels pixels;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      if (f.pixels[y * f.width + x] != 0) pixels.emplace_back(x, y);
    }
  }
  return pixels;
}

Pixels block(int x, int y, int width, int height) {
  Pixels pixels;
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) pixels.emplace_back(column, row);
  }
  return pixels;
}

// Keeps duplicates, so the parts must not overlap: a pixel listed twice would never match
// set_pixels, which reports it once.
Pixels join(std::initializer_list<Pixels> parts) {
  Pixels all;
  for (const Pixels& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(CartridgeFont, ColonAndSlashAreDrawnByHandAndAdvanceFive) {
  Fixture f;
  Framebuffer target = canvas();
  // The colon and the slash advance 5 each, so the slash's cell starts at x 15 and A at x 20. With
  // the font's own widths of 9 the letter would be at x 28.
  f.text.draw_ascii(":/A", 10, 20, target, 0x21, kPalette);
  const Pixels colon = join({block(11, 23, 2, 2), block(11, 28, 2, 2)});
  // The slash leans to the right: four pieces of three rows, each one column further left than the
  // piece above it.
  const Pixels slash =
      join({block(18, 20, 1, 3), block(17, 23, 1, 3), block(16, 26, 1, 3), block(15, 29, 1, 3)});
  EXPECT_THAT(set_pixels(target),
              ::testing::UnorderedElementsAreArray(join({colon, slash, block(20, 20, 6, 12)})));
  // Colour 0x21 is masked to its low four bits.
  EXPECT_EQ(target.pixels[20 * 256 + 20], kPalette + 1);
  // 5 + 5 + 6 = 16.
  EXPECT_EQ(f.text.measure_ascii(":/A"), 16U);
}

TEST(CartridgeFont, CompactFormIsEightRowsTall) {
  Fixture f;
  Framebuffer target = canvas();
  // Only the height shrinks: the advances are those of the full form, so A is again at x 20, and
  // the pieces of the slash are two rows high.
  f.text.draw_ascii_compact(":/A", 10, 20, target, 1, kPalette);
  const Pixels colon = join({block(11, 22, 2, 2), block(11, 25, 2, 2)});
  const Pixels slash =
      join({block(18, 20, 1, 2), block(17, 22, 1, 2), block(16, 24, 1, 2), block(15, 26, 1, 2)});
  EXPECT_THAT(set_pixels(target),
              ::testing::UnorderedElementsAreArray(join({colon, slash, block(20, 20, 6, 8)})));
}

TEST(CartridgeFont, CompactGlyphsSampleTwelveRowsDownToEight) {
  Fixture f;
  Framebuffer target = canvas();
  f.text.draw_ascii_compact(std::string(1, kDiagonalLetter), 0, 0, target, 1, kPalette);
  // Destination row i shows source row 11 i / 7: rows 0, 1, 3, 4, 6, 7, 9, 11, whose set column
  // is the row number (beyond the advance of 6, nothing).
  EXPECT_THAT(set_pixels(target),
              ::testing::UnorderedElementsAre(std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 2},
                                              std::pair{4, 3}));
}

TEST(CartridgeFont, WidthZeroGlyphsAreSkippedAndMeasuringTakesTheWidestLine) {
  Fixture f;
  Framebuffer target = canvas();
  // The # has width 0, so it neither draws its block nor moves A from x 0.
  f.text.draw_ascii("#A", 0, 0, target, 1, kPalette);
  EXPECT_THAT(set_pixels(target), ::testing::UnorderedElementsAreArray(block(0, 0, 6, 12)));
  // The second line is widest: four letters of 6 and a space of 5 make 29. The newline at the end
  // opens an empty line, which does not lower the result.
  EXPECT_EQ(f.text.measure_ascii("AA\nAAA A\n"), 6U * 4 + 5);
  EXPECT_EQ(f.text.measure_ascii("\t#"), 0U);
}

// Drawing `text` equals drawing `rest` one line step lower, from the same x.
TEST(Text, NewlinesReturnToTheStartAndStepDown) {
  struct Case {
    const char* name;
    int step;
    // With the flag set, a case draws both lines in separate calls, placing the second by hand;
    // without it, one call draws the text with its newline. A lambda must capture nothing to
    // convert to this plain function pointer.
    void (*draw)(const ScaledTextRenderer&, bool second_line_only, Framebuffer&);
  };
  // The first line is at y 40, so the second is placed at 40 plus the step: 53, 49, 55 and 50.
  const Case cases[] = {
      {"cartridge font 13", 13,
       [](const ScaledTextRenderer& t, bool second, Framebuffer& target) {
         t.draw_ascii(second ? "A" : "AA\nA", 30, second ? 53 : 40, target, 1, kPalette);
         if (second) t.draw_ascii("AA", 30, 40, target, 1, kPalette);
       }},
      {"compact 9", 9,
       [](const ScaledTextRenderer& t, bool second, Framebuffer& target) {
         t.draw_ascii_compact(second ? "A" : "AA\nA", 30, second ? 49 : 40, target, 1, kPalette);
         if (second) t.draw_ascii_compact("AA", 30, 40, target, 1, kPalette);
       }},
      {"menu font 15", 15,
       [](const ScaledTextRenderer& t, bool second, Framebuffer& target) {
         t.draw_unicode(second ? U"ア" : U"Aア\nア", 30, second ? 55 : 40, target, 1, kPalette,
                        true);
         if (second) t.draw_unicode(U"Aア", 30, 40, target, 1, kPalette, true);
       }},
      {"plain 10", 10,
       [](const ScaledTextRenderer& t, bool second, Framebuffer& target) {
         t.draw_unicode(second ? U"B" : U"AB\nB", 30, second ? 50 : 40, target, 1, kPalette, false);
         if (second) t.draw_unicode(U"AB", 30, 40, target, 1, kPalette, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Framebuffer with_newline = canvas(), expected = canvas();
    c.draw(f.text, false, with_newline);
    c.draw(f.text, true, expected);
    // Two blank canvases would also compare equal, so the expected picture must hold something.
    EXPECT_FALSE(set_pixels(expected).empty());
    EXPECT_EQ(set_pixels(with_newline), set_pixels(expected));
  }
}

TEST(TranslatedMenus, AKeyDrawsItsTranslationInTheMenuFont) {
  Fixture f;
  f.text.language = 3;
  Framebuffer translated = canvas(), expected = canvas();
  f.text.draw_ascii("RESUME", 4, 30, translated, 2, kPalette);
  f.text.draw_unicode(U"REPRENDRE", 4, 30, expected, 2, kPalette, true);
  EXPECT_EQ(translated.pixels, expected.pixels);
  // The width is that of the translation, nine letters of 6, and not that of the six-letter key.
  EXPECT_EQ(f.text.measure_ascii("RESUME"), 9U * kBlockWidth);
  // Japanese: full-width glyphs at 12 pixels.
  f.text.language = 1;
  EXPECT_EQ(f.text.measure_ascii("RESUME"), 2U * 13);
}

TEST(TranslatedMenus, OtherStringsUseTheCartridgeGlyphsInTheMenuFont) {
  Fixture f;
  Framebuffer translated = canvas(), cartridge = canvas();
  // Drawn before a language is set, so this is the picture from the untranslated path.
  f.text.draw_ascii("12:3", 4, 30, cartridge, 2, kPalette);
  f.text.language = 3;
  f.text.draw_ascii("12:3", 4, 30, translated, 2, kPalette);
  EXPECT_EQ(translated.pixels, cartridge.pixels);  // 12 rows tall, same advances
  Framebuffer compact = canvas();
  // With a language set, the compact call also goes through the menu font and comes out 12 rows
  // tall, not 8.
  f.text.draw_ascii_compact("12:3", 4, 30, compact, 2, kPalette);
  EXPECT_EQ(compact.pixels, cartridge.pixels);
  // The colour is not masked in the menu font.
  f.text.draw_ascii("1", 100, 100, translated, 0x21, kPalette);
  // 0x21 + 16 = 49; masked to four bits, as on the cartridge path, it would be 17.
  EXPECT_EQ(translated.pixels[100 * 256 + 100], 0x21 + kPalette);
}

TEST(MenuFont, AdvancesOfUnicodeGlyphsAreScaledToTwelvePixels) {
  Fixture f;
  // A table advance is scaled from 8 to 12 pixels and gets one more pixel of space: 8 * 12 / 8 + 1
  // = 13, and a half-width 4 gives 7.
  EXPECT_EQ(f.text.menu_glyph_advance(U'ア'), 13U);         // full width
  EXPECT_EQ(f.text.menu_glyph_advance(U'¿'), 7U);           // half width
  EXPECT_EQ(f.text.menu_glyph_advance(0x4E00), 7U);         // absent: the "?" record's advance
  EXPECT_EQ(f.text.menu_glyph_advance(U'É'), kBlockWidth);  // the cartridge width of E
  EXPECT_EQ(f.text.menu_glyph_advance(U':'), 5U);
  // The ends of the cartridge's printable range take its widths; the codes just outside it
  // are looked up as Unicode glyphs and fall back to the "?" record.
  EXPECT_EQ(f.text.menu_glyph_advance(U' '), 5U);
  EXPECT_EQ(f.text.menu_glyph_advance(U'~'), kBlockWidth);
  EXPECT_EQ(f.text.menu_glyph_advance(0x7F), 7U);
  EXPECT_EQ(f.text.menu_glyph_advance(0x1F), 7U);
  // The first line is widest here: 2 * 13 = 26 against 6.
  EXPECT_EQ(f.text.measure_menu_unicode(U"アア\nA"), 26U);
  // Plain text uses the unscaled advances, which makes the second line the widest: 7 * 4 = 28
  // against 2 * 8 = 16.
  EXPECT_EQ(f.text.measure_unicode(U"アア\nAAAAAAA"), 28U);
}

TEST(MenuFont, AccentedCapitalsAreTheCartridgeLetterWithDrawnMarks) {
  // The centre column of a 6-wide letter at x 20 is 20 + (6 - 1) / 2 = 22; the top is y 50.
  struct Case {
    char32_t letter;
    Pixels mark;
  };
  // The letter fills rows 50 to 61. Marks above it use rows 47 to 49 and the cedilla rows 62 and
  // 63, so no mark overlaps the block and the joined list has no pixel twice.
  const Case cases[] = {
      {U'É', {{23, 48}, {22, 49}}},           {U'À', {{21, 48}, {22, 49}}},
      {U'Ô', {{22, 48}, {21, 49}, {23, 49}}}, {U'Ñ', {{21, 48}, {22, 48}, {22, 49}, {23, 49}}},
      {U'Ü', {{21, 49}, {23, 49}}},           {U'Å', {{22, 47}, {21, 48}, {23, 48}, {22, 49}}},
      {U'Ç', {{22, 62}, {21, 63}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.letter));
    Fixture f;
    Framebuffer target = canvas();
    f.text.draw_unicode(std::u32string(1, c.letter), 20, 50, target, 3, kPalette, true);
    EXPECT_THAT(set_pixels(target),
                ::testing::UnorderedElementsAreArray(join({block(20, 50, 6, 12), c.mark})));
  }
}

TEST(PlainText, AbsentCodePointsDrawTheQuestionMark) {
  Fixture f;
  Framebuffer missing = canvas(), question = canvas();
  // The A after the absent character shows that the fallback also supplies the advance: any other
  // advance would shift the letter.
  f.text.draw_unicode(U"\U0001F600A", 8, 8, missing, 1, kPalette, false);
  f.text.draw_unicode(U"?A", 8, 8, question, 1, kPalette, false);
  EXPECT_FALSE(set_pixels(question).empty());
  EXPECT_EQ(missing.pixels, question.pixels);
  // The same in the menu font, drawn 12 pixels tall.
  Framebuffer menu_missing = canvas(), menu_question = canvas();
  f.text.draw_unicode(U"\u4E00", 8, 8, menu_missing, 1, kPalette, true);
  const auto* record = localization::glyph_or_fallback(localization::glyphs, U'?');
  ASSERT_NE(record, nullptr);
  // The expected picture comes straight from the 8-row record, stretched to 12 rows, with the
  // palette already added to the colour.
  menu_question.glyph8(8, 8, record->rows, 1 + kPalette, 12);
  EXPECT_EQ(menu_missing.pixels, menu_question.pixels);
}

TEST(PlainText, UsesTheGlyphTableForAsciiToo) {
  Fixture f;
  Framebuffer target = canvas(), expected = canvas();
  f.text.draw_unicode(U"AB", 0, 0, target, 250, 10, false);  // colour wraps: 260 -> 4
  const auto* a = localization::find_glyph(localization::glyphs, U'A');
  const auto* b = localization::find_glyph(localization::glyphs, U'B');
  ASSERT_TRUE(a != nullptr && b != nullptr);
  expected.glyph8(0, 0, a->rows, 4, 8);
  // The second glyph starts exactly one table advance along, without the extra pixel the menu font
  // adds.
  expected.glyph8(a->advance, 0, b->rows, 4, 8);
  EXPECT_EQ(target.pixels, expected.pixels);
}

TEST(ScaledTextRenderer, RequiresItsRomSymbols) {
  for (const char* name :
       {"MSCALECHARS", "PELLIOMSGS", "FONT0WID", "FONT0FON", "FONT0TRN", "FACEDATA"}) {
    SCOPED_TRACE(name);
    testing::CartridgeKit kit = font_cartridge();
    std::string text = kit.symbol_text();
    // Keep the name but only at RAM and bank $70 addresses, which do not count.
    assets::SymbolMap symbols = assets::SymbolMap::parse(text);
    std::string filtered;
    // Rewrites the map line by line and moves the addresses of the one chosen name. FONT0FON has
    // two addresses and both must move, or its ROM address would still be found.
    for (const auto& [symbol, addresses] : symbols.entries()) {
      for (const uint32_t address : addresses) {
        const bool drop = symbol == name;
        char line[64];
        std::snprintf(line, sizeof line, "%s $%06X\n", symbol.c_str(),
                      drop ? (address & 0xFFFFU) | 0x700000U : address);
        filtered += line;
      }
    }
    const assets::RomImage rom = kit.rom();
    // The other five names keep usable addresses, so the message must name exactly the symbol that
    // was moved.
    EXPECT_THAT([&] { ScaledTextRenderer(rom, assets::SymbolMap::parse(filtered)); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    ::testing::StrEq(std::string("missing scaled-text ROM symbol: ") + name)));
  }
}

}  // namespace
}  // namespace zorvane::render
