// The fast rows of the frame styles. A style's kernel writes the styled colour of a span of
// pixels into a row buffer; the dispatch then blends that row into the frame at each pixel's
// strength. Kernels read the frame's copy and planes built from it once per call (pixel classes,
// lumas, separated channels), and tables that a style builds per call from its plain per-pixel
// form, so a table can never disagree with that form. Where a kernel cannot take a shortcut
// (near the frame's border, where neighbours are clamped) it calls the plain form.
#pragma once

#include <array>
#include <cstdint>

#include "render/styles/style_frame.h"

namespace zorvane::render {

// The planes a kernel needs beyond the classes, which every kernel gets.
enum StylePlane : uint32_t {
  kLumaPlane = 1,      // L of every pixel
  kChannelPlanes = 2,  // red, green and blue apart, one byte per pixel each
  kGlowPlanes = 4      // BLOOM's light of each pixel, per channel
};

struct StylePlanes {
  const uint8_t* classes = nullptr;  // PixelClass of every pixel
  const uint8_t* luma = nullptr;
  const uint8_t* red = nullptr;
  const uint8_t* green = nullptr;
  const uint8_t* blue = nullptr;
  const uint8_t* glow[3] = {};
};

// What a style works out once per call (kept in the caller's scratch vector).
struct StyleTables {
  static constexpr size_t kColumns = 8192;

  // Colour words by key (luma, edge flag and phase, or another small key).
  std::array<uint32_t, 1024> words;
  // Values by column, or by another key of up to kColumns values.
  std::array<int32_t, kColumns> columns;
  std::array<uint32_t, kColumns> more_columns;
  // Styled channels by variant, channel and channel value, [variant][k][c], each a colour word
  // with only its channel's byte set.
  std::array<uint32_t, 16 * 768> channels;
  // Whole-row steps by column as pixel offsets (row count times the frame's width), with the
  // fewest and most rows of any column, for styles that move their samples down a column.
  std::array<int32_t, kColumns> row_steps;
  int32_t least_rows = 0, most_rows = 0;
};

// Memory a kernel may keep between the rows of one chunk (each chunk's rows run in order on one
// thread), to reuse what rows share. `owner` says which kernel filled `bytes` (0: none yet).
struct StyleRowCache {
  static constexpr size_t kBytes = 32768;
  uint32_t owner = 0;
  alignas(16) uint8_t bytes[kBytes];
};

struct StyleRowInput {
  StyleFrame frame;
  StylePlanes planes;
  const StyleTables* tables;
  StyledPixel plain;  // the style's plain per-pixel form
  float time;
  StyleRowCache* cache = nullptr;

  PixelClass class_at(int64_t x, int64_t y) const {
    return static_cast<PixelClass>(planes.classes[frame.index(x, y)]);
  }
  // The plain form's styled colour of one pixel (0 for HUD pixels, which are never styled).
  uint32_t plain_at(int64_t x, int64_t y) const {
    const PixelClass own = class_at(x, y);
    return own == PixelClass::kHud ? 0 : plain(frame, x, y, own, time);
  }
};

// Writes the styled colour (pack_rgb) of pixels [first, end) of row y to styled[0, end - first).
// Pixels of either class are styled as their own class reads its neighbours; HUD pixels get
// any value (they are never blended). Spans are at least 16 pixels long unless the frame is
// narrower, and kernels that reach no further than the planes never call the plain form.
using StyleKernel = void (*)(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                             uint32_t* styled);
// Fills the tables of style `id` for frames of this size and scale at this effect time; false
// when they cannot hold what this frame needs (the style then takes the plain row, with a copy of
// the frame).
using StylePrepare = bool (*)(uint8_t id, const StyleFrame& frame, float time, StyleTables& tables);

// What of the frame a kernel reads beyond the colours of the pixels it styles (which it reads
// from the frame itself, each span before it is blended): the planes, up to `cells_around`
// logical pixels above and below its row, or, with `needs_copy`, other pixels' colours (or the
// plain form), which only a whole copy of the frame made first can give.
struct StyleProgram {
  StyleKernel kernel = nullptr;
  StylePrepare prepare = nullptr;
  uint32_t planes = 0;
  int cells_around = 0;
  bool needs_copy = true;
};

// Whether pixel indices of the frame stay exact in single floats (fewer than 2^24 pixels), as the
// four-float kernels need.
constexpr bool frame_fits_floats(const StyleFrame& f) {
  return f.width * f.height < (int64_t{1} << 24);
}

// A program that reads only planes.
constexpr StyleProgram planes_program(StyleKernel kernel, StylePrepare prepare, uint32_t planes,
                                      int cells_around) {
  return {kernel, prepare, planes, cells_around, false};
}

// The kernel of a style with no shortcut: the plain form, pixel by pixel.
void plain_style_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                     uint32_t* styled);

constexpr StyleProgram plain_program() {
  return {&plain_style_row, nullptr, 0, 0, true};
}

// The fast programs of the three families (the plain row where a style has none).
StyleProgram colour_style_program(uint8_t id);
StyleProgram neighbourhood_style_program(uint8_t id);
StyleProgram distortion_program(uint8_t id);
StyleProgram special_fx_program(uint8_t id);
// HEAT WAKE and GRAVITY LENS, which sample the frame at displaced positions.
StyleProgram displaced_fx_program(uint8_t id);

// Edge flags of pixels [first, end) of row y (1 or 0), from the luma plane. Luma steps: a step of
// more than 28 to the pixel one logical pixel right or below, whatever its class. Dark outlines:
// a non-HUD pixel one logical pixel left, right, above or below that is more than 40 darker.
// The lumas of pixels [first, end) of row y: the luma plane's, or worked out into `buffer`.
const uint8_t* span_lumas(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                          uint8_t* buffer);

// keys[i] = luma[i] + 256 flags[i].
void luma_keys(const uint8_t* luma, const uint8_t* flags, int64_t count, uint16_t* keys);

void luma_step_edges(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                     uint8_t* flags);
void dark_outline_edges(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                        uint8_t* flags);

}  // namespace zorvane::render
