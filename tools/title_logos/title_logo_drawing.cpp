#include "tools/title_logos/title_logo_drawing.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>

namespace zorvane::tools {
namespace {

// The picture is drawn on a 256 x 64 canvas of 2-bit colour indices and cut into characters.
constexpr int kCanvasWidth = 256;
constexpr int kCanvasHeight = 64;
constexpr int kCanvasTileRow = 3;  // the map row the canvas starts at
constexpr int kMapSide = 32;

// Colour indices of the picture (0 is transparent).
constexpr uint8_t kShadow = 1;
constexpr uint8_t kBody = 2;
constexpr uint8_t kLight = 3;

// Map entries ask for priority so the logo shows above the title's other layers.
constexpr uint16_t kPriority = 0x2000;

// 5 x 7 letters, one row a string, '#' set.
struct Letter {
  char name;
  std::array<const char*, 7> rows;
};
constexpr Letter kLetters[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

constexpr int kCell = 4;             // canvas pixels per letter cell
constexpr int kAdvance = 6 * kCell;  // a letter and a gap of one cell
constexpr int kTextTop = 8;
constexpr int kTextBottom = kTextTop + 7 * kCell;

// BGR555 from 5-bit channels.
constexpr uint16_t bgr(int red, int green, int blue) {
  return static_cast<uint16_t>(red | (green << 5) | (blue << 10));
}

struct Design {
  const char* word;
  std::array<uint16_t, 4> colours;  // transparent, shadow, body, light
  int underlines;                   // bars below the word
  bool frame;                       // a border around the word
};

Design design_of(TitleLogo logo) {
  switch (logo) {
    case TitleLogo::kJapan:
      return {"ZORVANE", {0, bgr(10, 0, 0), bgr(28, 4, 4), bgr(31, 31, 31)}, 0, true};
    case TitleLogo::kOrbathen:
      return {"ORBATHEN", {0, bgr(2, 8, 2), bgr(28, 22, 4), bgr(31, 31, 20)}, 2, false};
    case TitleLogo::kUs:
      return {"ZORVANE", {0, bgr(2, 2, 8), bgr(6, 14, 28), bgr(31, 31, 31)}, 1, false};
  }
  throw std::invalid_argument("unknown title logo");
}

const Letter& letter(char name) {
  for (const Letter& candidate : kLetters) {
    if (candidate.name == name) return candidate;
  }
  throw std::invalid_argument(std::string("title logo font has no letter ") + name);
}

class Canvas {
 public:
  uint8_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= kCanvasWidth || y >= kCanvasHeight) return 0;
    return pixels_[static_cast<size_t>(y * kCanvasWidth + x)];
  }
  void set(int x, int y, uint8_t colour) {
    if (x < 0 || y < 0 || x >= kCanvasWidth || y >= kCanvasHeight) return;
    pixels_[static_cast<size_t>(y * kCanvasWidth + x)] = colour;
  }
  void fill(int left, int top, int right, int bottom, uint8_t colour) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) set(x, y, colour);
    }
  }

 private:
  std::array<uint8_t, kCanvasWidth * kCanvasHeight> pixels_{};
};

void draw_letter(Canvas& canvas, const Letter& shape, int left) {
  for (int row = 0; row < 7; ++row) {
    for (int column = 0; column < 5; ++column) {
      if (shape.rows[static_cast<size_t>(row)][column] != '#') continue;
      const int x = left + column * kCell;
      const int y = kTextTop + row * kCell;
      canvas.fill(x, y, x + kCell, y + kCell, kBody);
      // Lit from above: the top edge of every cell with nothing over it.
      if (row == 0 || shape.rows[static_cast<size_t>(row - 1)][column] != '#') {
        canvas.fill(x, y, x + kCell, y + 1, kLight);
      }
    }
  }
}

// A one-pixel drop shadow to the right and below everything drawn so far.
void add_shadow(Canvas& canvas) {
  Canvas lit = canvas;
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      if (lit.at(x, y) != 0) continue;
      if (lit.at(x - 1, y) >= kBody || lit.at(x, y - 1) >= kBody || lit.at(x - 1, y - 1) >= kBody) {
        canvas.set(x, y, kShadow);
      }
    }
  }
}

Canvas draw_canvas(const Design& design) {
  Canvas canvas;
  const int letters = static_cast<int>(std::string_view(design.word).size());
  const int width = letters * kAdvance - kCell;
  // Letters start on character boundaries, so each one is cut into the same characters.
  const int left = ((kCanvasWidth - width) / 2) & ~7;
  for (int i = 0; i < letters; ++i)
    draw_letter(canvas, letter(design.word[i]), left + i * kAdvance);
  for (int bar = 0; bar < design.underlines; ++bar) {
    const int top = kTextBottom + 4 + 4 * bar;
    canvas.fill(left, top, left + width, top + 2, kLight);
  }
  if (design.frame) {
    const int x0 = left - 8;
    const int x1 = left + width + 8;
    const int y0 = kTextTop - 6;
    const int y1 = kTextBottom + 6;
    canvas.fill(x0, y0, x1, y0 + 2, kLight);
    canvas.fill(x0, y1 - 2, x1, y1, kLight);
    canvas.fill(x0, y0, x0 + 2, y1, kLight);
    canvas.fill(x1 - 2, y0, x1, y1, kLight);
  }
  add_shadow(canvas);
  return canvas;
}

// One 8 x 8 character in the console's 2-bit layout: per row, the low bit plane then the high
// one, the leftmost pixel in bit 7.
std::array<uint8_t, 16> character_at(const Canvas& canvas, int tile_x, int tile_y) {
  std::array<uint8_t, 16> bytes{};
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const uint8_t colour = canvas.at(tile_x * 8 + column, tile_y * 8 + row);
      const auto bit = static_cast<uint8_t>(0x80U >> column);
      if ((colour & 1U) != 0) bytes[static_cast<size_t>(2 * row)] |= bit;
      if ((colour & 2U) != 0) bytes[static_cast<size_t>(2 * row + 1)] |= bit;
    }
  }
  return bytes;
}

}  // namespace

std::string_view title_logo_file_name(TitleLogo logo) {
  switch (logo) {
    case TitleLogo::kJapan:
      return "title_logo_japan.bin";
    case TitleLogo::kOrbathen:
      return "title_logo_orbathen.bin";
    case TitleLogo::kUs:
      return "title_logo_us.bin";
  }
  throw std::invalid_argument("unknown title logo");
}

std::vector<uint8_t> draw_title_logo(TitleLogo logo) {
  const Design design = design_of(logo);
  const Canvas canvas = draw_canvas(design);
  std::vector<uint8_t> bytes(kTitleLogoBytes, 0);

  // Character 0 stays blank: every map entry outside the picture points at it.
  std::map<std::array<uint8_t, 16>, uint16_t> characters;
  characters[{}] = 0;
  const size_t map_start = kTitleLogoCharacterBytes;
  for (int tile_y = 0; tile_y < kCanvasHeight / 8; ++tile_y) {
    for (int tile_x = 0; tile_x < kCanvasWidth / 8; ++tile_x) {
      const std::array<uint8_t, 16> character = character_at(canvas, tile_x, tile_y);
      auto [it, added] = characters.emplace(character, static_cast<uint16_t>(characters.size()));
      if (added) {
        if (it->second * 16U >= kTitleLogoCharacterBytes) {
          throw std::length_error("title logo needs more than 128 characters");
        }
        std::copy(character.begin(), character.end(), bytes.begin() + it->second * 16);
      }
      const size_t entry =
          map_start + 2 * static_cast<size_t>((kCanvasTileRow + tile_y) * kMapSide + tile_x);
      const uint16_t value = it->second == 0 ? 0 : static_cast<uint16_t>(it->second | kPriority);
      bytes[entry] = static_cast<uint8_t>(value);
      bytes[entry + 1] = static_cast<uint8_t>(value >> 8);
    }
  }

  // The same four colours in all eight palettes of the layer.
  const size_t colours_start = kTitleLogoCharacterBytes + kTitleLogoMapBytes;
  for (size_t i = 0; i < kTitleLogoColourBytes / 2; ++i) {
    const uint16_t colour = design.colours[i % 4];
    bytes[colours_start + 2 * i] = static_cast<uint8_t>(colour);
    bytes[colours_start + 2 * i + 1] = static_cast<uint8_t>(colour >> 8);
  }
  return bytes;
}

}  // namespace zorvane::tools
