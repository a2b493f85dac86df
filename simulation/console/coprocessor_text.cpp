// The coprocessor's 2D overlay routines, done natively: proportional text with word wrap,
// decimal figures, gauges and boxes drawn into the 4bpp coprocessor bitmap, and the edge tables
// of the window wipe.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "assets/rom_image.h"
#include "simulation/console/bridge_impl.h"

namespace zorvane::simulation {
namespace {

constexpr int kBitmapWidth = 224;
constexpr int kBitmapHeight = 192;
constexpr int kGlyphRows = 12;
constexpr int kLineHeight = 13;
constexpr uint8_t kSpace = 32;
constexpr std::size_t kMaxTextLength = 256;
constexpr int kWipeLines = 224;
constexpr int kMaxWipeSegments = 1024;
constexpr uint8_t kFigureColour = 14;

uint32_t bank_of(uint32_t address) {
  return address & 0xFF0000;
}

}  // namespace

// Pixel (x, y) is bit $80 >> (x & 7) of the row in tile (x >> 3) * 24 + (y >> 3); the four
// planes of the row are the bytes at +0, +1, +16 and +17.
void Wdc65816::Impl::plot_voxtel_pixel(int x, int y, uint8_t colour) {
  // Clipping happens here, one pixel at a time, so callers may pass coordinates that are partly or
  // wholly off the bitmap.
  if (x < 0 || x >= kBitmapWidth || y < 0 || y >= kBitmapHeight) return;
  // Tiles run down each column, 24 to a column, before moving right. Pixel (10, 9) is in tile 25,
  // at byte 25 * 32 + 2 = 802, under mask $20.
  const uint32_t tile = static_cast<uint32_t>((x >> 3) * 24 + (y >> 3));
  const uint16_t row = static_cast<uint16_t>(sym.bitmap1 + tile * 32 + (y & 7) * 2);
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  static constexpr std::array<uint16_t, 4> kPlaneOffsets = {0, 1, 16, 17};
  for (std::size_t plane = 0; plane < kPlaneOffsets.size(); ++plane) {
    uint8_t& byte = coprocessor_ram[static_cast<uint16_t>(row + kPlaneOffsets[plane])];
    // Clear planes are written as well as set ones, so a pixel fully replaces what was there and
    // colour 0 erases it.
    byte = ((colour >> plane) & 1) != 0 ? (byte | bit) : (byte & ~bit);
  }
}

// The width takes two lookups: character to glyph number, then glyph number to width. A space is a
// fixed 5 pixels, and codes below it take no room.
uint32_t Wdc65816::Impl::game_character_width(uint8_t character) const {
  if (character == kSpace) return 5;
  if (character < kSpace || sym.font0trn == 0 || sym.font0wid == 0) return 0;
  return rom.read8(sym.font0wid + rom.read8(sym.font0trn + character - kSpace));
}

void Wdc65816::Impl::draw_game_font_character(uint8_t character, int x, int y, uint8_t colour) {
  if (character <= kSpace || sym.font0trn == 0 || sym.font0wid == 0) return;
  const uint8_t glyph = rom.read8(sym.font0trn + character - kSpace);
  const int width = rom.read8(sym.font0wid + glyph);
  if (width == 0 || sym.font0fon == 0) return;
  for (int i = 0; i < kGlyphRows; ++i) {
    // A glyph is 24 bytes: 12 rows of one 16-bit word, with the leftmost pixel in bit 15.
    const uint16_t bits = rom.read16(sym.font0fon + glyph * 24u + 2u * i);
    if (colour == 0 || y + i >= kBitmapHeight) continue;
    // A row holds only 16 pixels, so a larger width must not reach the shift below, where the
    // count would turn negative.
    for (int j = 0; j < std::min(width, 16); ++j) {
      if ((bits >> (15 - j)) & 1) plot_voxtel_pixel(x + j, y + i, colour & 0x0F);
    }
  }
}

void Wdc65816::Impl::draw_game_text(uint8_t colour, std::optional<int> right_clip,
                                    std::optional<std::size_t> character_limit, bool progressive) {
  if (sym.m_txtdata == 0 || sym.fontdata == 0) return;
  const uint16_t pointer = voxtel_word(sym.m_txtdata);
  // A pointer with bit 15 clear means there is no text to draw.
  if ((pointer & 0x8000) == 0) return;
  const uint32_t start = bank_of(sym.fontdata) | pointer;

  // The first byte is the text's own colour; the characters run to a 0 byte.
  const uint8_t own_colour = rom.read8(start);
  std::array<uint8_t, kMaxTextLength> text{};
  std::size_t length = 0;
  // Text with no 0 byte within 256 characters is cut off there, which keeps the copy inside the
  // array.
  while (length < kMaxTextLength) {
    const uint8_t character = rom.read8(start + 1 + static_cast<uint32_t>(length));
    if (character == 0) break;
    text[length++] = character;
  }
  // Progressive text keeps a colour of 0 instead of falling back to the text's own; the glyph
  // routine then draws nothing, though the layout still runs.
  const uint8_t ink = ((colour != 0 || progressive) ? colour : own_colour) & 0x0F;

  // For a partial reveal, "m_lastchar" receives the glyph number of the first character still
  // hidden, or 0 when nothing is hidden or that character is a control code. Without a limit the
  // word is left alone.
  if (character_limit) {
    const std::size_t shown = std::min(length, *character_limit);
    uint16_t next_glyph = 0;
    if (shown < length && text[shown] >= kSpace && sym.font0trn != 0) {
      next_glyph = rom.read8(sym.font0trn + text[shown] - kSpace);
    }
    set_voxtel_word(sym.m_lastchar, next_glyph);
    // Shortening the text here means the wrap below measures only the characters shown so far.
    length = shown;
  }

  // The limit is a line width in pixels counted from the left edge, not a screen column.
  int limit = right_clip ? *right_clip
                         : (sym.m_textrightclip != 0 ? voxtel_word(sym.m_textrightclip) : 224);
  // A negative limit would become a huge unsigned number in the overflow test and switch wrapping
  // off.
  limit = std::max(limit, 0);

  const int left = voxtel_signed(sym.m_x1);
  int y = voxtel_signed(sym.m_y1);
  std::size_t line_start = 0;
  while (line_start < length && y < kBitmapHeight) {
    // Break after the last space that fits, or before the character that overflows.
    std::size_t line_end = length;
    std::size_t next_start = length;
    std::optional<std::size_t> last_space;
    uint32_t width = 0;
    for (std::size_t k = line_start; k < length; ++k) {
      // The space is noted before the width test, so a space that itself overflows can be the
      // break. With limit 20 and letters 6 wide, "ab cd" reaches 23 at "c": the line ends at index
      // 2 and the next starts at index 3, dropping the space.
      if (text[k] == kSpace) last_space = k;
      width += game_character_width(text[k]);
      if (width > static_cast<uint32_t>(limit)) {
        line_end = last_space ? *last_space : k;
        next_start = last_space ? *last_space + 1 : k;
        break;
      }
    }
    int x = left;
    for (std::size_t k = line_start; k < line_end; ++k) {
      draw_game_font_character(text[k], x, y, ink);
      x += static_cast<int>(game_character_width(text[k]));
    }
    // A character wider than the whole line on its own is dropped.
    line_start = std::max(next_start, line_start + 1);
    y += kLineHeight;
  }
}

void Wdc65816::Impl::draw_game_progressive_text() {
  if (sym.m_x1 == 0 || sym.m_textrightclip == 0 || sym.m_textcolour == 0 || sym.m_totalchars == 0) {
    return;
  }
  // Here the right clip is a screen column, and the text routine wants a width: column 200 with
  // text starting at 24 gives 176.
  const int clip = std::max(0, voxtel_word(sym.m_textrightclip) - voxtel_signed(sym.m_x1));
  // The width replaces the column in the same word, so the column has to be stored again before
  // another call.
  set_voxtel_word(sym.m_textrightclip, static_cast<uint16_t>(clip));
  // This zero stands when the text routine returns early or runs without a limit.
  set_voxtel_word(sym.m_lastchar, 0);
  const uint16_t total = voxtel_word(sym.m_totalchars);
  std::optional<std::size_t> limit;
  // $FFFF asks for the whole text.
  if (total != 0xFFFF) limit = total;
  draw_game_text(voxtel_byte(sym.m_textcolour), clip, limit, true);
}

void Wdc65816::Impl::divide_game_value() {
  if (sym.m_x1 == 0 || sym.m_y1 == 0) return;
  const uint16_t divisor = voxtel_word(sym.m_y1);
  set_voxtel_word(sym.m_x1, divisor == 0 ? 0xFFFF : voxtel_word(sym.m_x1) / divisor);
}

void Wdc65816::Impl::calculate_game_percentage() {
  if (sym.m_x1 == 0 || sym.m_y1 == 0) return;
  const uint32_t divisor = voxtel_word(sym.m_y1);
  // The product needs 32 bits, since any value above 655 times 100 overflows 16. 45 of 60 gives
  // 4500 / 60 = 75; the fraction is dropped.
  const uint32_t hundredfold = uint32_t{voxtel_word(sym.m_x1)} * 100;
  set_voxtel_word(sym.m_x1, static_cast<uint16_t>(divisor == 0 ? 0xFFFF : hundredfold / divisor));
}

// One digit one line below the cursor, then the cursor moves a fixed 8 pixels right.
void Wdc65816::Impl::draw_game_decimal_digit(uint8_t digit) {
  // The digit is used directly as a glyph number, bypassing "font0trn". The modulo leaves only the
  // last digit of a larger hundreds count.
  const uint32_t glyph = digit % 10;
  const int x = voxtel_signed(sym.m_x1);
  const int y = voxtel_signed(sym.m_y1);
  for (int i = 0; i < kGlyphRows; ++i) {
    // The row is plotted at y + i + 1, so the last usable sum is 190.
    if (y + i > kBitmapHeight - 2) continue;
    const uint16_t bits = rom.read16(sym.font0fon + glyph * 24 + 2u * i);
    for (int j = 0; j < 15; ++j) {
      if ((bits >> (15 - j)) & 1) plot_voxtel_pixel(x + j, y + i + 1, kFigureColour);
    }
  }
  set_voxtel_word(sym.m_x1, static_cast<uint16_t>(x + 8));
}

void Wdc65816::Impl::draw_game_decimal() {
  if (sym.m_x1 == 0 || sym.m_y1 == 0 || sym.m_z1 == 0) return;
  const uint16_t value = voxtel_word(sym.m_z1);
  const uint32_t hundreds = value / 100;
  const uint32_t rest = value - 100 * hundreds;
  const uint32_t tens = rest / 10;
  const uint32_t ones = rest - 10 * tens;
  // Tens are drawn after hundreds even when 0, so 105 keeps its middle digit, while 7 is drawn
  // alone. For 1234 the hundreds count is 12, drawn as 2, and the figure reads 234.
  if ((hundreds & 0xFF) != 0) {
    draw_game_decimal_digit(static_cast<uint8_t>(hundreds));
    draw_game_decimal_digit(static_cast<uint8_t>(tens));
  } else if (rest > 9) {
    draw_game_decimal_digit(static_cast<uint8_t>(tens));
  }
  draw_game_decimal_digit(static_cast<uint8_t>(ones));
  // The input is consumed: "m_z1" is left holding the last digit and "m_x1" has moved past the
  // figure.
  set_voxtel_word(sym.m_z1, value % 10);
}

// The figure keeps its right edge: short numbers start further right.
void Wdc65816::Impl::draw_game_percentage() {
  if (sym.m_x1 == 0 || sym.m_z1 == 0) return;
  const uint16_t value = voxtel_word(sym.m_z1);
  // Digits are 8 pixels apart, so one, two or three digits starting at +8, 0 or -8 all end at the
  // original x + 16.
  const int shift = value >= 100 ? -8 : (value >= 10 ? 0 : 8);
  set_voxtel_word(sym.m_x1, static_cast<uint16_t>(voxtel_signed(sym.m_x1) + shift));
  draw_game_decimal();
}

void Wdc65816::Impl::draw_game_box(int x, int y, int width, int height, uint8_t colour,
                                   bool filled) {
  if (width <= 0 || height <= 0 || colour == 0) return;
  for (int i = 0; i < height; ++i) {
    if (y + i >= kBitmapHeight) continue;
    const bool edge_row = i == 0 || i == height - 1;
    // The left column belongs to both outlined and filled boxes, so the loop below starts at
    // column 1.
    plot_voxtel_pixel(x, y + i, colour & 0x0F);
    for (int c = 1; c < width; ++c) {
      if (filled || edge_row || c == width - 1) plot_voxtel_pixel(x + c, y + i, colour & 0x0F);
    }
  }
}

void Wdc65816::Impl::draw_percentage_graph() {
  if (sym.m_x1 == 0 || sym.m_y1 == 0 || sym.m_xp2 == 0) return;
  const int x = voxtel_signed(sym.m_x1);
  const int y = voxtel_signed(sym.m_y1);
  draw_game_box(x, y, 104, 12, 14, false);
  // The bar is one pixel per unit: 100 covers x + 2 to x + 101, leaving a blank column inside each
  // side of the 104-pixel frame. A value of 0 draws no bar.
  draw_game_box(x + 2, y + 2, voxtel_word(sym.m_xp2), 8, 7, true);
}

void Wdc65816::Impl::draw_teammate_meter(bool second) {
  const uint8_t amount = voxtel_byte(sym.m_z1);
  // An empty meter is skipped entirely for the first teammate, but the second still gets its
  // frame.
  if (amount == 0 && !second) return;
  const int x = voxtel_signed(sym.m_x1);
  const int y = voxtel_signed(sym.m_y1);
  draw_game_box(x, y, 44, 12, 14, false);
  if (amount != 0) draw_game_box(x + 2, y + 2, amount, 8, 2, true);
}

// One frame of the wipe script: straight edges drawn into the left and right edge tables, one
// word per screen line, then the two tables ordered so that left < right on every line.
void Wdc65816::Impl::draw_window_wipe() {
  if (sym.mwinbase == 0 || sym.m_wintabptr == 0 || sym.m_winwbglog == 0 || sym.m_winbuf == 0 ||
      sym.m_winbuf2 == 0) {
    return;
  }
  const uint16_t pointer = voxtel_word(sym.m_wintabptr);
  if ((pointer & 0x8000) == 0) return;
  uint32_t q = bank_of(sym.mwinbase) | pointer;
  set_voxtel_word(sym.m_winwbglog, rom.read8(q));
  ++q;

  for (int segment = 0;; ++segment) {
    // The cap stops a script without an $FF end marker from looping forever.
    if (segment == kMaxWipeSegments) throw std::runtime_error("unterminated Voxtel wipe frame");
    if (rom.read8(q) == 0xFF) break;
    // A segment is five bytes: start value, start line, end value, end line, and a table selector
    // where 0 picks the first table.
    const int value0 = rom.read8(q);
    const int line0 = rom.read8(q + 1);
    const int value1 = rom.read8(q + 2);
    const int line1 = rom.read8(q + 3);
    const uint32_t table = rom.read8(q + 4) == 0 ? sym.m_winbuf : sym.m_winbuf2;
    q += 5;

    // Bresenham from (line0, value0 + 16) to (line1, value1 + 16).
    const int dv = std::abs(value1 - value0);
    const int dl = std::abs(line1 - line0);
    const int value_step = value0 < value1 ? 1 : -1;
    const int line_step = line0 < line1 ? 1 : -1;
    int err = dv - dl;
    int value = value0 + 16;
    int line = line0;
    for (;;) {
      // Line numbers are bytes and can reach 255, beyond the 224 table entries; such steps are
      // walked but not stored.
      if (line < kWipeLines) {
        set_voxtel_word(table + 2u * line, static_cast<uint16_t>(value));
      }
      if (line == line1 && value == value1 + 16) break;
      const int e2 = 2 * err;
      if (e2 >= -dl) {
        err -= dl;
        value += value_step;
      }
      if (e2 <= dv) {
        err += dv;
        line += line_step;
      }
    }
  }
  // The word after the $FF marker decides what follows: $FFFF ends the script, otherwise the next
  // frame starts there. The stored 1 has bit 15 clear, so later calls return at the pointer test.
  set_voxtel_word(sym.m_wintabptr,
                  rom.read16(q + 1) == 0xFFFF ? uint16_t{1} : static_cast<uint16_t>(q + 1));

  // Lines that no segment touched keep their earlier values and are ordered again too.
  for (int line = 0; line < kWipeLines; ++line) {
    const uint32_t left = sym.m_winbuf + 2u * line;
    const uint32_t right = sym.m_winbuf2 + 2u * line;
    const uint16_t a = voxtel_word(left);
    const uint16_t b = voxtel_word(right);
    if (a == b) {
      // Only the left edge moves, so a pair of 80 and 80 becomes 79 and 80.
      set_voxtel_word(left, static_cast<uint16_t>(a - 1));
    } else {
      set_voxtel_word(left, std::min(a, b));
      set_voxtel_word(right, std::max(a, b));
    }
  }
}

}  // namespace zorvane::simulation
