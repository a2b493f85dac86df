/*
 * Binds the ROM addresses of the font, messages and portraits, then draws and measures menu
 * strings. Text takes one of two routes, chosen by uses_cartridge_font(): straight through the
 * cartridge font, or through the menu translations into draw_unicode. Each route has a measuring
 * twin that must use the same advances as the drawing, or text placed by its measured width would
 * be misplaced. The constructor has to bind the symbols before any glyph is read, and the message
 * numbers it collects serve the radio-message translation lookup.
 */
#include "render/text/scaled_text_renderer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "assets/rom_image.h"
#include "assets/symbol_binding.h"
#include "assets/symbol_map.h"

namespace zorvane::render {

namespace {

using assets::SymbolField;
using assets::SymbolSpace;
using Symbols = ScaledTextRenderer::Symbols;

// ROM addresses in banks $00-$6F with bit 15 set.
constexpr SymbolField<Symbols> kRequiredSymbols[] = {
    {"MSCALECHARS", SymbolSpace::kRomBelowBank70, &Symbols::scale_chars},
    {"PELLIOMSGS", SymbolSpace::kRomBelowBank70, &Symbols::messages},
    {"FONT0WID", SymbolSpace::kRomBelowBank70, &Symbols::font_widths},
    {"FONT0FON", SymbolSpace::kRomBelowBank70, &Symbols::font_glyphs},
    {"FONT0TRN", SymbolSpace::kRomBelowBank70, &Symbols::font_translation},
    {"FACEDATA", SymbolSpace::kRomBelowBank70, &Symbols::faces},
};

// Entry i is stored as number i + 1 and later picks record number - 1 of the original dialogue, so
// this count goes with kOriginalMessageCount.
constexpr uint32_t kMessageTableWords = 142;
constexpr int32_t kNarrowAdvance = 5;  // space, ':' and '/' in the cartridge font's place
// Twelve-row menu letters leave three rows between lines; eight-row plain glyphs leave two.
constexpr int32_t kMenuLineStep = 15;
constexpr int32_t kPlainLineStep = 10;

// Guards the narrowing to uint8_t and the code - 32 table lookup, which needs a code of at least
// 32.
bool printable_ascii(char32_t c) {
  return c >= 32 && c <= 126;
}

bool narrow_ascii(char32_t c) {
  return c == U' ' || c == U':' || c == U'/';
}

// The cartridge font holds no colon and no slash that fit the menus: both are drawn by hand,
// 12 rows tall or, compact, 8.
void draw_colon(Framebuffer& target, int32_t x, int32_t y, uint8_t fill, bool compact) {
  // Each dot is two pixels square: rows 3-4 and 8-9 at full height, rows 2-3 and 5-6 when compact.
  const int32_t dots[2] = {compact ? 2 : 3, compact ? 5 : 8};
  for (const int32_t top : dots) {
    for (int32_t row = top; row < top + 2; ++row) {
      target.set(x + 1, y + row, fill);
      target.set(x + 2, y + row, fill);
    }
  }
}

void draw_slash(Framebuffer& target, int32_t x, int32_t y, uint8_t fill, bool compact) {
  const int32_t per_column = compact ? 2 : 3;
  for (int32_t step = 0; step < 4; ++step) {
    for (int32_t row = 0; row < per_column; ++row) {
      // Runs from top right to bottom left: at full height step 0 fills rows 0-2 of column 3 and
      // step 3 fills rows 9-11 of column 0.
      target.set(x + 3 - step, y + step * per_column + row, fill);
    }
  }
}

// Accent pixels around the centre column cx of a letter whose top is y.
void draw_mark(Framebuffer& target, char32_t mark, int32_t cx, int32_t y, uint8_t fill) {
  // Negative dy lies above the letter. The ring reaches y - 3, which just fits the three free rows
  // of the menu line step, and the cedilla starts at row 12, directly below a 12-row letter.
  struct Offset {
    int8_t dx, dy;
  };
  auto put = [&](std::initializer_list<Offset> offsets) {
    for (const Offset& o : offsets) target.set(cx + o.dx, y + o.dy, fill);
  };
  switch (mark) {
    case localization::kGrave:
      return put({{-1, -2}, {0, -1}});
    case localization::kAcute:
      return put({{1, -2}, {0, -1}});
    case localization::kCircumflex:
      return put({{0, -2}, {-1, -1}, {1, -1}});
    case localization::kTilde:
      return put({{-1, -2}, {0, -2}, {0, -1}, {1, -1}});
    case localization::kDiaeresis:
      return put({{-1, -1}, {1, -1}});
    case localization::kRing:
      return put({{0, -3}, {-1, -2}, {1, -2}, {0, -1}});
    case localization::kCedilla:
      return put({{0, 12}, {-1, 13}});
    default:
      return;
  }
}

// The widest line of `text`, each code point or byte counted by `advance`.
template <typename Text, typename Advance>
uint32_t widest_line(Text text, Advance advance) {
  uint32_t widest = 0, line = 0;
  for (const auto c : text) {
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      continue;
    }
    line += advance(c);
  }
  // The last line has no newline to close it, so it is compared here; empty text gives 0.
  return std::max(widest, line);
}

uint8_t fill_colour(uint8_t colour, uint8_t palette) {
  return static_cast<uint8_t>(colour + palette);
}

}  // namespace

ScaledTextRenderer::ScaledTextRenderer(const assets::RomImage& rom,
                                       const assets::SymbolMap& symbols)
    : ScaledTextRenderer(rom, symbols, localization::built_in_tables()) {}

ScaledTextRenderer::ScaledTextRenderer(const assets::RomImage& rom,
                                       const assets::SymbolMap& symbols,
                                       const localization::Tables& tables)
    : rom_(rom), tables_(tables) {
  // Every required symbol is looked up before the check, but the error names only the first one
  // missing.
  const std::vector<std::string> missing = bind_symbols(symbols, kRequiredSymbols, symbols_);
  if (!missing.empty()) {
    throw std::runtime_error("missing scaled-text ROM symbol: " + missing.front());
  }
  // This symbol is optional: 0 stands for a ROM without the second portrait set, and other methods
  // test for that value.
  symbols_.faces_alt = symbols.first("FACEDATA2", SymbolSpace::kRomBelowBank70).value_or(0);
  message_numbers.max_load_factor(1.0F);
  // With the second portrait set the OV edition's translations are found by address instead.
  if (symbols_.faces_alt != 0) return;
  for (const uint32_t table : symbols.find("MESSAGES")) {
    if ((table & 0x8000U) == 0) continue;
    // The table holds 16-bit words, so each message address takes its bank from the table's own
    // address.
    const uint32_t bank = table & 0xFF0000U;
    for (uint32_t i = 0; i < kMessageTableWords; ++i) {
      // The key lies two bytes past the address in the word: in bank $0B, word $9000 at i = 4 is
      // stored as $0B9002 with number 5.
      const uint16_t word = rom_.read16(table + 2 * i);
      // The lower number wins when two entries name one address.
      if ((word & 0x8000U) != 0) message_numbers.emplace(bank | (uint32_t{word} + 2), i + 1);
    }
    // Only the first table address with bit 15 set is read; further matches are ignored.
    break;
  }
}

// The width takes two reads: the code gives a glyph index, and the index gives the width. 'A' (65)
// reads byte 33 of the translation table. Codes below 32 must be kept out by the caller, since the
// unsigned subtraction would wrap.
uint8_t ScaledTextRenderer::cartridge_width(uint8_t code) const {
  const uint8_t index = rom_.read8(symbols_.font_translation + (code - 32U));
  return rom_.read8(symbols_.font_widths + index);
}

ScaledTextRenderer::CartridgeGlyph ScaledTextRenderer::cartridge_glyph(uint8_t code) const {
  const uint8_t index = rom_.read8(symbols_.font_translation + (code - 32U));
  CartridgeGlyph glyph;
  glyph.width = rom_.read8(symbols_.font_widths + index);
  // Each bitmap takes 24 bytes, so glyph index 3 starts 72 bytes into the font.
  const uint32_t bitmap = symbols_.font_glyphs + index * 24U;
  for (uint32_t i = 0; i < glyph.rows.size(); ++i) glyph.rows[i] = rom_.read8(bitmap + i);
  return glyph;
}

void ScaledTextRenderer::draw_cartridge_glyph(uint8_t code, int32_t x, int32_t y,
                                              Framebuffer& target, uint8_t fill,
                                              uint32_t height) const {
  const CartridgeGlyph glyph = cartridge_glyph(code);
  if (glyph.width == 0) return;
  // A glyph is as wide as its advance, but its bitmap has 16 columns.
  target.glyph12(x, y, std::min<uint32_t>(glyph.width, 16), glyph.rows, fill, height);
}

void ScaledTextRenderer::draw_cartridge_ascii(std::string_view text, int32_t x, int32_t y,
                                              Framebuffer& target, uint8_t fill,
                                              FontForm form) const {
  // Any height other than 12 selects the 8-row colon and slash.
  const bool compact = form.glyph_height != 12;
  int32_t pen = x;
  for (const char c : text) {
    // Where char is signed, bytes from 128 up would be negative and fail the >= 32 test below
    // without this cast.
    const auto code = static_cast<uint8_t>(c);
    if (code == '\n') {
      pen = x;
      y += form.line_step;
    } else if (code == ':') {
      draw_colon(target, pen, y, fill, compact);
      pen += kNarrowAdvance;
    } else if (code == '/') {
      draw_slash(target, pen, y, fill, compact);
      pen += kNarrowAdvance;
    } else if (code == ' ') {
      pen += kNarrowAdvance;
    } else if (code >= 32) {
      const CartridgeGlyph glyph = cartridge_glyph(code);
      if (glyph.width != 0) {
        target.glyph12(pen, y, std::min<uint32_t>(glyph.width, 16), glyph.rows, fill,
                       form.glyph_height);
      }
      // The pen moves by the full width even when the drawing was limited to 16 columns. Control
      // codes other than newline neither draw nor advance.
      pen += glyph.width;
    }
  }
}

// Drawing and measuring both pick their string here, so they work on the same text. The language
// must be 1 to 4, because the record has no slot for 0: language 1 reads slot 0.
template <typename Use>
auto ScaledTextRenderer::with_menu_text(std::string_view text, Use&& use) const {
  if (const localization::MenuText* record =
          localization::find_menu_text(tables_.menu_text, text)) {
    const std::u32string_view translated = record->texts[language - 1U];
    if (!translated.empty()) return use(translated);
  }
  // Not a menu key (a number, a name) or no translation: the string itself, in the menu font.
  const std::u32string widened(text.begin(), text.end());
  // The view points into a local string, so `use` must finish with it before returning.
  return use(std::u32string_view(widened));
}

void ScaledTextRenderer::draw_translated_ascii(std::string_view text, int32_t x, int32_t y,
                                               Framebuffer& target, uint8_t colour,
                                               uint8_t palette) const {
  with_menu_text(text, [&](std::u32string_view unicode) {
    draw_unicode(unicode, x, y, target, colour, palette, true);
  });
}

void ScaledTextRenderer::draw_ascii(std::string_view text, int32_t x, int32_t y,
                                    Framebuffer& target, uint8_t colour, uint8_t palette) const {
  if (!uses_cartridge_font()) return draw_translated_ascii(text, x, y, target, colour, palette);
  // The mask keeps the fill within 16 entries of the palette base, and a step of 13 leaves one
  // blank row under 12-row letters.
  draw_cartridge_ascii(text, x, y, target, fill_colour(colour & 15, palette), {12, 13});
}

void ScaledTextRenderer::draw_ascii_compact(std::string_view text, int32_t x, int32_t y,
                                            Framebuffer& target, uint8_t colour,
                                            uint8_t palette) const {
  // The translated route has no compact form: it draws at the same size as draw_ascii.
  if (!uses_cartridge_font()) return draw_translated_ascii(text, x, y, target, colour, palette);
  draw_cartridge_ascii(text, x, y, target, fill_colour(colour & 15, palette), {8, 9});
}

uint32_t ScaledTextRenderer::measure_ascii(std::string_view text) const {
  if (!uses_cartridge_font()) {
    return with_menu_text(
        text, [&](std::u32string_view unicode) { return measure_menu_unicode(unicode); });
  }
  return widest_line(text, [&](char c) -> uint32_t {
    const auto code = static_cast<uint8_t>(c);
    // Tested before the width table because these three characters are drawn with a fixed advance,
    // whatever width the font gives them.
    if (narrow_ascii(code)) return kNarrowAdvance;
    return code >= 32 ? cartridge_width(code) : 0;
  });
}

uint32_t ScaledTextRenderer::menu_glyph_advance(char32_t code_point) const {
  const auto decomposed = localization::decompose(code_point);
  // An accented letter is as wide as its base letter, since the mark adds no advance.
  const char32_t base = decomposed ? decomposed->base : code_point;
  if (printable_ascii(base)) {
    return narrow_ascii(base) ? kNarrowAdvance : cartridge_width(static_cast<uint8_t>(base));
  }
  const localization::GlyphRecord* record =
      localization::glyph_or_fallback(tables_.glyphs, code_point);
  // Unicode glyphs are drawn at 12 pixels: a half-width one advances 7, a full-width one 13.
  return record != nullptr ? ((3U * record->advance + 1) >> 1) + 1 : 0;
}

uint32_t ScaledTextRenderer::measure_menu_unicode(std::u32string_view text) const {
  return widest_line(text, [&](char32_t c) { return menu_glyph_advance(c); });
}

// For plain 8-pixel text only; menu strings need measure_menu_unicode, whose advances differ.
uint32_t ScaledTextRenderer::measure_unicode(std::u32string_view text) const {
  return widest_line(text, [&](char32_t c) -> uint32_t {
    const localization::GlyphRecord* record = localization::glyph_or_fallback(tables_.glyphs, c);
    return record != nullptr ? record->advance : 0;
  });
}

void ScaledTextRenderer::draw_unicode(std::u32string_view text, int32_t x, int32_t y,
                                      Framebuffer& target, uint8_t colour, uint8_t palette,
                                      bool menu_font) const {
  const uint8_t fill = fill_colour(colour, palette);
  int32_t pen = x;
  for (const char32_t c : text) {
    if (c == U'\n') {
      pen = x;
      y += menu_font ? kMenuLineStep : kPlainLineStep;
      continue;
    }
    // Plain text takes accented letters whole from the glyph table. A character with neither a
    // glyph nor the fallback is skipped without advance, just as it is measured.
    if (!menu_font) {
      if (const auto* record = localization::glyph_or_fallback(tables_.glyphs, c)) {
        target.glyph8(pen, y, record->rows, fill, 8);
        pen += record->advance;
      }
      continue;
    }
    const auto decomposed = localization::decompose(c);
    const char32_t base = decomposed ? decomposed->base : c;
    // The glyph is looked up by the character itself, because the cartridge font is used only for
    // printable ASCII bases.
    if (!printable_ascii(base)) {
      if (const auto* record = localization::glyph_or_fallback(tables_.glyphs, c)) {
        target.glyph8(pen, y, record->rows, fill, 12);
        pen += static_cast<int32_t>(menu_glyph_advance(c));
      }
      continue;
    }
    // Accented capitals are the cartridge's letter with the accent drawn in pixels.
    if (base == U':') {
      draw_colon(target, pen, y, fill, false);
    } else if (base == U'/') {
      draw_slash(target, pen, y, fill, false);
    } else if (base != U' ') {
      const auto code = static_cast<uint8_t>(base);
      draw_cartridge_glyph(code, pen, y, target, fill, 12);
      if (decomposed) {
        const int32_t width = cartridge_width(code);
        // Centres the mark on the letter: width 6 puts it at pen + 2, and a very narrow letter
        // still gets pen + 1.
        draw_mark(target, decomposed->mark, pen + std::max((width - 1) / 2, 1), y, fill);
      }
    }
    // Spaces draw nothing but still advance here, by the amount that measuring counts.
    pen += static_cast<int32_t>(menu_glyph_advance(c));
  }
}

}  // namespace zorvane::render
